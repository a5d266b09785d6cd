#pragma once
// The two hooks every window passes through while it is built: each stored text goes through
// TranslatePropertyValue, and the start and end of each component's values are announced by
// NoteComponentLoading. Without an installed translation both leave everything as it is.

#include <QObject>
#include <QString>
#include <functional>

using TTranslateHook =
    std::function<QString(QObject* object, const QString& property, const QString& value)>;
using TNoteComponentHook = std::function<void(QObject* component, bool starting)>;

// Installed by the language loading once a language file is in force; stays for the run.
void InstallFormLoadingHooks(TTranslateHook translate, TNoteComponentHook note);
void RemoveFormLoadingHooks();

// The text to store for property of object (for list lines the property is the line's index).
QString TranslatePropertyValue(QObject* object, const QString& property, const QString& value);
void NoteComponentLoading(QObject* component, bool starting);
