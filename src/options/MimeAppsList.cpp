/*
 * Parses a mimeapps.list into lines that each keep their own ending, and edits only key lines
 * under [Default Applications]. The constructor splits the text at '\n' and records "\n" or "\r\n"
 * per line. The lookups track sections by header and compare trimmed keys. SetDefault and
 * RemoveDefault replace, insert or delete whole lines, and Text joins texts and endings back, so
 * an unedited file round-trips byte for byte.
 */
#include "options/MimeAppsList.h"

namespace {

const QByteArray DefaultSection = "Default Applications";

} // namespace

TMimeAppsList::TMimeAppsList(const QByteArray& text) {
    qsizetype start = 0;
    while (start < text.size()) {
        // A last line without '\n' keeps an empty eol, so text that does not end in a newline is
        // rebuilt without one. Empty text gives no lines at all.
        const qsizetype nl = text.indexOf('\n', start);
        TLine line;
        if (nl < 0) {
            line.text = text.mid(start);
            start = text.size();
        } else {
            line.text = text.mid(start, nl - start);
            line.eol = "\n";
            // Only a '\r' directly before '\n' counts as part of the ending; a '\r' anywhere else
            // stays in the text.
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            start = nl + 1;
        }
        FLines.append(line);
    }
}

bool TMimeAppsList::IsSectionHeader(const QByteArray& text, QByteArray* name) {
    // The line is trimmed, so "  [Default Applications]  " is a header. The name is everything
    // between the brackets.
    const QByteArray t = text.trimmed();
    if (!t.startsWith('[') || !t.endsWith(']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2);
    return true;
}

bool TMimeAppsList::SplitKey(const QByteArray& text, QByteArray& key, QByteArray& value) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.startsWith('#'))
        return false;
    const qsizetype eq = t.indexOf('=');
    // eq <= 0 rejects both lines without '=' and lines starting with '=', which have no key. Lines
    // starting with '#' were already rejected as comments.
    if (eq <= 0)
        return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return true;
}

QStringList TMimeAppsList::SplitIds(const QByteArray& value) {
    QStringList ids;
    // Empty parts are dropped, so "a.desktop;;b.desktop;" gives two ids.
    for (const QByteArray& part : value.split(';')) {
        const QByteArray id = part.trimmed();
        if (!id.isEmpty())
            ids << QString::fromUtf8(id);
    }
    return ids;
}

QByteArray TMimeAppsList::JoinIds(const QStringList& ids) {
    QByteArray value;
    for (const QString& id : ids)
        value += id.toUtf8() + ';';
    return value;
}

// New lines copy the first ending found in the file. An empty file, or one single line without an
// ending, gives "\n".
QByteArray TMimeAppsList::LineEnding() const {
    for (const TLine& line : FLines) {
        if (!line.eol.isEmpty())
            return line.eol;
    }
    return "\n";
}

bool TMimeAppsList::IsValidName(const QString& name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        // Rejects control characters, whitespace and the characters that would break the key=id;
        // shape of a line or start a section or comment.
        if (c.unicode() < 0x20 || c == QLatin1Char('=') || c == QLatin1Char(';') ||
            c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('#') || c.isSpace())
            return false;
    }
    return true;
}

int TMimeAppsList::FindKey(const QString& mimeType) const {
    const QByteArray wanted = mimeType.toUtf8();
    bool inside = false;
    for (int i = 0; i < FLines.size(); ++i) {
        QByteArray name, key, value;
        if (IsSectionHeader(FLines[i].text, &name)) {
            // Every section with this name is searched, not only the first; a header with any
            // other name ends the search area.
            inside = name == DefaultSection;
            continue;
        }
        if (inside && SplitKey(FLines[i].text, key, value) && key == wanted)
            return i;
    }
    return -1;
}

QStringList TMimeAppsList::Defaults(const QString& mimeType) const {
    const int i = FindKey(mimeType);
    QByteArray key, value;
    if (i < 0 || !SplitKey(FLines[i].text, key, value))
        return {};
    return SplitIds(value);
}

QString TMimeAppsList::Default(const QString& mimeType) const {
    return Defaults(mimeType).value(0);
}

bool TMimeAppsList::SetDefault(const QString& mimeType, const QString& desktopId,
                               const QString& dropId) {
    if (!IsValidName(mimeType) || !IsValidName(desktopId))
        return false;
    // The new id leads, and the old ids follow in order without desktopId, dropId or repeats. For
    // example, old "b;a;b;" with desktopId a gives "a;b;".
    QStringList ids{desktopId};
    for (const QString& id : Defaults(mimeType)) {
        if (id != desktopId && id != dropId && !ids.contains(id))
            ids << id;
    }
    const QByteArray text = mimeType.toUtf8() + '=' + JoinIds(ids);
    const QByteArray eol = LineEnding();

    const int at = FindKey(mimeType);
    // An existing line is replaced in place and keeps its own ending.
    if (at >= 0) {
        FLines[at].text = text;
        return true;
    }
    // After the last non-blank line of the first default section.
    int section = -1, last = -1;
    for (int i = 0; i < FLines.size(); ++i) {
        QByteArray name;
        if (IsSectionHeader(FLines[i].text, &name)) {
            // Only the first default section is used for insertion; the next header stops the
            // scan.
            if (section >= 0)
                break;
            if (name == DefaultSection)
                section = last = i;
            continue;
        }
        if (section >= 0 && !FLines[i].text.trimmed().isEmpty())
            last = i;
    }
    if (section >= 0) {
        // A last line without an ending gets one before a line goes after it; otherwise the two
        // would merge into one.
        if (FLines[last].eol.isEmpty())
            FLines[last].eol = eol;
        FLines.insert(last + 1, TLine{text, eol});
        return true;
    }
    if (!FLines.isEmpty()) {
        if (FLines.last().eol.isEmpty())
            FLines.last().eol = eol;
        // A blank line is put between earlier non-blank content and the new section.
        if (!FLines.last().text.trimmed().isEmpty())
            FLines.append(TLine{QByteArray(), eol});
    }
    FLines.append(TLine{'[' + DefaultSection + ']', eol});
    FLines.append(TLine{text, eol});
    return true;
}

void TMimeAppsList::RemoveDefault(const QString& mimeType, const QString& desktopId) {
    const QByteArray wanted = mimeType.toUtf8();
    bool inside = false;
    for (int i = 0; i < FLines.size(); ++i) {
        QByteArray name, key, value;
        if (IsSectionHeader(FLines[i].text, &name)) {
            inside = name == DefaultSection;
            continue;
        }
        if (!inside || !SplitKey(FLines[i].text, key, value) || key != wanted)
            continue;
        QStringList ids = SplitIds(value);
        if (!ids.contains(desktopId))
            continue;
        // removeAll takes every copy of the id. Every matching line in every default section is
        // handled this way.
        ids.removeAll(desktopId);
        if (ids.isEmpty()) {
            // i-- keeps the loop on the line that has just moved into this index.
            FLines.removeAt(i--);
            continue;
        }
        FLines[i].text = wanted + '=' + JoinIds(ids);
    }
}

QByteArray TMimeAppsList::Text() const {
    QByteArray out;
    for (const TLine& line : FLines)
        out += line.text + line.eol;
    return out;
}
