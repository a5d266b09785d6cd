/*
 * Scans text for pairs of percent signs and passes each enclosed name to a lookup callback,
 * copying the text between references unchanged; ExpandEnvironment supplies a lookup over this
 * process's variables.
 */
#include "platform/Environment.h"

#include <QtGlobal>

QString ExpandReferences(const QString& text, const TEnvironmentLookup& lookup) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'%', i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0)
            break;
        out += text.mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        // An empty name or a missing lookup keeps the reference; e.g. "a%X%b%%c" with X=1 gives
        // "a1b%%c".
        const std::optional<QString> value =
            name.isEmpty() || !lookup ? std::nullopt : lookup(name);
        out += value ? *value : text.mid(open, close - open + 1);
        // Scanning resumes after the closing percent, so it never opens another reference; e.g.
        // "%A%B%" with A undefined stays "%A%B%".
        i = close + 1;
    }
    out += text.mid(i);
    return out;
}

QString ExpandEnvironment(const QString& text) {
    return ExpandReferences(text, [](const QString& name) -> std::optional<QString> {
        const QByteArray key = name.toLocal8Bit();
        // Testing whether the variable is set lets a variable defined as empty expand to nothing
        // instead of staying as written.
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    });
}
