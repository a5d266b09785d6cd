/*
 * Holds the two process-wide hooks and forwards each call to them. With no hook installed, values
 * come back unchanged and component notices are dropped. Install replaces both hooks at once, and
 * Remove clears both.
 */
#include "i18n/FormHooks.h"

namespace {
TTranslateHook translateHook;
TNoteComponentHook noteHook;
} // namespace

void InstallFormLoadingHooks(TTranslateHook translate, TNoteComponentHook note) {
    translateHook = std::move(translate);
    noteHook = std::move(note);
}

void RemoveFormLoadingHooks() {
    translateHook = nullptr;
    noteHook = nullptr;
}

QString TranslatePropertyValue(QObject* object, const QString& property, const QString& value) {
    return translateHook ? translateHook(object, property, value) : value;
}

void NoteComponentLoading(QObject* component, bool starting) {
    if (noteHook)
        noteHook(component, starting);
}
