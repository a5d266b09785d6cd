#pragma once
// Translation of a window while it is built: the two hooks the form builder calls once a language
// file is in force. Keys come from the form's section (its class name without the "T") and the
// component and property names: "OpenCmd.Caption", "PlayerForm.Caption", "PlayListView.items.0".

#include <QObject>
#include <QString>

// The text to store for property of object: the language file's translation, or value. Values
// without a letter, the message table's lines and menu items bound to a command are never looked
// up; a section's "@=Other" link is followed once for a value left untranslated.
QString TranslateFormValue(QObject* object, const QString& property, const QString& value);

// Notes the component whose values are being read; when the message table has been read, its
// lines are replaced by the message lines of the form's section in the language file.
void NoteFormComponent(QObject* component, bool starting);

// The section of the form a component belongs to (itself or its nearest owner that is a window
// class), e.g. "PlayerForm"; empty when it belongs to none.
QString FormSectionOf(QObject* component, bool* isForm = nullptr);
