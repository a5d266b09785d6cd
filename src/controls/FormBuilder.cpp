/*
 * FOpen is a stack of open components. Begin pushes a component and reports the start of its
 * loading; End pops the newest and reports the end. The destructor ends whatever is still open,
 * the form last.
 */
#include "controls/FormBuilder.h"

TFormBuilder::TFormBuilder(QObject* form, const QString& name) {
    Begin(form, name);
}

TFormBuilder::~TFormBuilder() {
    while (!FOpen.empty())
        End();
}

void TFormBuilder::End() {
    // An End with nothing open does nothing.
    if (FOpen.empty())
        return;
    QObject* component = FOpen.back();
    FOpen.pop_back();
    NoteComponentLoading(component, false);
}

void TFormBuilder::Text(QObject* object, const QString& property, const QString& value,
                        const std::function<void(const QString&)>& set) {
    set(TranslatePropertyValue(object, property, value));
}

QStringList TFormBuilder::Lines(QObject* object, const QStringList& lines) {
    QStringList result;
    result.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        result << TranslatePropertyValue(object, QString::number(i), lines[i]);
    return result;
}
