/*
 * Translates window texts against the loaded language file while a form is built. Each start
 * notice from NoteFormComponent records the component whose values follow, so TranslateFormValue
 * can key unnamed objects such as items and fonts to it. The key is the component name, or the
 * section name for the form itself, plus the property. At a message table's end notice, its whole
 * item list is swapped for the section's message lines instead of being looked up value by value.
 */
#include "i18n/FormTranslate.h"

#include "controls/Command.h"
#include "i18n/LoadLang.h"
#include "i18n/TranslateComponent.h"

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

namespace {

// Overwritten at the start of each component and never cleared.
QPointer<QObject> currentComponent;

// Only ASCII letters count, so digits, punctuation and text written wholly in other scripts are
// never looked up.
bool HasLetter(const QString& value) {
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            return true;
    }
    return false;
}

QObject* FormOf(QObject* component) {
    for (QObject* o = component; o; o = o->parent()) {
        if (qobject_cast<QMainWindow*>(o) || qobject_cast<QDialog*>(o))
            return o;
    }
    return nullptr;
}

// A menu item that shows a command's caption: the command's own action.
bool IsBoundMenuItem(QObject* component) {
    return qobject_cast<QAction*>(component) && qobject_cast<TCommand*>(component->parent());
}

} // namespace

QString FormSectionOf(QObject* component, bool* isForm) {
    QObject* form = FormOf(component);
    if (isForm)
        *isForm = form && form == component;
    if (!form)
        return QString();
    const QString className = QString::fromLatin1(form->metaObject()->className());
    // Drops the first character of the class name: TPlayerForm gives PlayerForm.
    return className.mid(1);
}

QString TranslateFormValue(QObject* object, const QString& property, const QString& value) {
    QString result = value;
    const TS4IniFile* reader = LanguageReader();
    if (!reader || !HasLetter(value))
        return result;
    try {
        // Things stored inside a component (items, nodes, fonts) carry no name of their own.
        QObject* component =
            object && !object->objectName().isEmpty() ? object : currentComponent.data();
        if (!component || qobject_cast<TTranslateComponent*>(component))
            return result;
        bool isForm = false;
        const QString section = FormSectionOf(component, &isForm);
        if (section.isEmpty() || IsBoundMenuItem(component))
            return result;
        const QString key =
            (isForm ? section : component->objectName()) + QLatin1Char('.') + property;
        result = reader->ReadEntry(section, key, value);
        QString linked;
        // The link is followed only when the first lookup gave back the value itself (ignoring
        // case), whether the key was missing or its text was identical.
        if (result.compare(value, Qt::CaseInsensitive) == 0 &&
            reader->GetSectionLink(section, linked))
            result = reader->ReadEntry(linked, key, value);
    } catch (...) {
        // Translation never fails a window: what was found so far is stored.
    }
    return result;
}

void NoteFormComponent(QObject* component, bool starting) {
    if (starting) {
        currentComponent = component;
        return;
    }
    auto* table = qobject_cast<TTranslateComponent*>(component);
    const TS4IniFile* reader = LanguageReader();
    if (!table || !reader)
        return;
    const QString section = FormSectionOf(table);
    if (section.isEmpty())
        return;
    // A missing section leaves lines as read, so the table gets its own items back.
    QStringList lines = table->Items();
    reader->ReadSectionLines(section, lines);
    table->SetItems(lines);
}
