#pragma once
// Builds a window in code the way a stored form description would be loaded: every component
// is named, announced to NoteComponentLoading before its values and after its children, and
// every stored text passes through TranslatePropertyValue before it is set.

#include "i18n/FormHooks.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TFormBuilder {
public:
    // Starts the form itself as the first component.
    explicit TFormBuilder(QObject* form, const QString& name);
    // Ends every component still open.
    ~TFormBuilder();

    TFormBuilder(const TFormBuilder&) = delete;
    TFormBuilder& operator=(const TFormBuilder&) = delete;

    // Names the component and starts reading its values; components begun later belong to it
    // until End.
    template <class T> T* Begin(T* component, const QString& name) {
        component->setObjectName(name);
        FOpen.push_back(component);
        NoteComponentLoading(component, true);
        return component;
    }
    // Begin and End for a component without stored texts or children.
    template <class T> T* Add(T* component, const QString& name) {
        Begin(component, name);
        End();
        return component;
    }
    // Finishes the component begun last.
    void End();

    // A stored text of object (the current component or something stored inside it): the
    // hook's answer is handed to the setter.
    void Text(QObject* object, const QString& property, const QString& value,
              const std::function<void(const QString&)>& set);
    // Lines of a stored list, each passed with its index as the property.
    QStringList Lines(QObject* object, const QStringList& lines);

    QObject* Current() const { return FOpen.empty() ? nullptr : FOpen.back(); }

private:
    std::vector<QObject*> FOpen;
};
