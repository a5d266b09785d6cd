/*
 * Every TIniFile call reads the whole file again through Load and works on its list of lines with
 * the helpers below. Calls that change something write all lines back through Store, and nothing
 * is cached between calls. Load remembers the line ending and whether the file ended with one, so
 * Store writes the same form back. A section runs from its header up to the next header, and a key
 * is found only inside the first section of that name. A failed write throws EIniFileError.
 */
#include "app/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <climits>
#include <optional>

namespace {

// The name inside "[name]", or nothing when the line is no section header.
std::optional<QString> SectionName(const QString& line) {
    // "[ Main ] ; note" gives "Main": text after the first ']' is ignored, and a line with '[' but
    // no ']' is no header.
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool IsSection(const QString& line) {
    return SectionName(line).has_value();
}

// Splits "key=value"; false for lines without "=" and for comments.
bool SplitEntry(const QString& line, QString& key, QString& value) {
    const QString t = line.trimmed();
    // Comments and headers are refused first, so "[a=b]" is a header and not key a; key and value
    // are each trimmed, and "=x" yields an empty key.
    if (t.startsWith(QLatin1Char(';')) || IsSection(line))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Range of lines [begin, end) belonging to the first section of that name, header excluded;
// begin is -1 when there is no such section.
std::pair<qsizetype, qsizetype> FindSection(const QStringList& lines, const QString& section) {
    // Only the first section with a matching name counts, so a later duplicate is never read or
    // written; range.first - 1 is the header's index, which EraseSection relies on.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = SectionName(lines[i]);
        if (!name || !SameName(*name, section))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !IsSection(lines[end]))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

qsizetype FindKey(const QStringList& lines, std::pair<qsizetype, qsizetype> range,
                  const QString& key) {
    // The i >= 0 test makes the range of a missing section, (-1, -1), find nothing.
    for (qsizetype i = range.first; i >= 0 && i < range.second; ++i) {
        QString k, v;
        if (SplitEntry(lines[i], k, v) && SameName(k, key))
            return i;
    }
    return -1;
}

// Strips one pair of like quotes: 'a' gives a, while a value that starts with a double quote and
// ends with a single one stays as it is.
QString Unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

// A missing, unreadable or empty file gives no lines, "\n" endings and endsWithEol true. Any CRLF
// makes CRLF the separator; "a\nb\n" splits into a, b and an empty last item, which marks the
// trailing newline and is removed.
TIniFile::TLines TIniFile::Load() const {
    TLines content;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return content;
    if (text.contains(QLatin1String("\r\n")))
        content.eol = QStringLiteral("\r\n");
    content.lines = text.split(content.eol);
    content.endsWithEol = content.lines.last().isEmpty();
    if (content.endsWithEol)
        content.lines.removeLast();
    return content;
}

void TIniFile::Store(const TLines& content) const {
    // An empty list writes an empty file even when endsWithEol is set.
    QString text = content.lines.join(content.eol);
    if (content.endsWithEol && !content.lines.isEmpty())
        text += content.eol;
    QSaveFile file(FFileName);
    // A file in a folder we may not create files in is still written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw EIniFileError(QStringLiteral("Unable to write to %1").arg(FFileName));
}

// Quotes are removed before the value is cut to MaxValueLength characters.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const TLines content = Load();
    const qsizetype at = FindKey(content.lines, FindSection(content.lines, section), key);
    if (at < 0)
        return def;
    QString k, v;
    SplitEntry(content.lines[at], k, v);
    return Unquote(v).left(MaxValueLength);
}

bool TIniFile::ParseInteger(const QString& text, int& value) {
    // Sign first, then a 0x or $ prefix: "$FF" is 255, "-0x10" is -16 and "0xFFFFFFFF" is -1,
    // while "0x100000000" is beyond 32 bits and fails the int range check below.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    } else if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    }
    // A second sign, as in "--5" or "0x-5", is refused here rather than left to toLongLong.
    if (t.isEmpty() || t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))
        return false;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    // Hexadecimal may spell a negative 32-bit value, as 0xFFFFFFFF for -1.
    if (base == 16 && !negative && n <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(n));
        return true;
    }
    // Decimal keeps the int range, so "-2147483648" passes and "2147483648" fails.
    const qlonglong signedN = negative ? -n : n;
    if (signedN < INT_MIN || signedN > INT_MAX)
        return false;
    value = static_cast<int>(signedN);
    return true;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    int value = 0;
    // A missing key reads as an empty string, which is no integer, so def is returned.
    return ParseInteger(ReadString(section, key, QString()), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // "yes" or "true" are no integers and give def; "2" gives true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TLines content = Load();
    QStringList& lines = content.lines;
    // A line break inside a value would make a line of its own.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key + QLatin1Char('=') + flat;
    const auto range = FindSection(lines, section);
    // A new section goes at the end, after one blank separator line unless the file is empty or
    // already ends in a blank line.
    if (range.first < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
        content.endsWithEol = true;
    } else if (const qsizetype at = FindKey(lines, range, key); at >= 0) {
        QString oldKey, oldValue;
        SplitEntry(lines[at], oldKey, oldValue);
        // The old key keeps its spelling of case; if the stored value, trimmed but not unquoted,
        // equals the new one, the file is not written at all.
        if (oldValue == flat)
            return;
        lines[at] = oldKey + QLatin1Char('=') + flat;
    } else {
        // After the section's last non-blank line, so a blank separator stays in place.
        qsizetype insertAt = range.second;
        while (insertAt > range.first && lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        lines.insert(insertAt, entry);
        // The entry became the file's last line, so the file is made to end with a newline.
        if (insertAt == lines.size() - 1)
            content.endsWithEol = true;
    }
    Store(content);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    TLines content = Load();
    const qsizetype at = FindKey(content.lines, FindSection(content.lines, section), key);
    // Only the first matching key of the first matching section is removed; a missing key writes
    // nothing.
    if (at < 0)
        return;
    content.lines.removeAt(at);
    Store(content);
}

void TIniFile::EraseSection(const QString& section) {
    TLines content = Load();
    const auto range = FindSection(content.lines, section);
    if (range.first < 0)
        return;
    // Removes the header at range.first - 1 together with every line up to the next header, blank
    // ones included.
    content.lines.remove(range.first - 1, range.second - range.first + 1);
    Store(content);
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(Load().lines, section).first >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const TLines content = Load();
    return FindKey(content.lines, FindSection(content.lines, section), key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    const TLines content = Load();
    const auto range = FindSection(content.lines, section);
    QStringList keys;
    for (qsizetype i = range.first; i >= 0 && i < range.second; ++i) {
        QString k, v;
        // Keys compare without case, so the first spelling in the file is the one listed; entries
        // with an empty key are skipped.
        if (SplitEntry(content.lines[i], k, v) && !k.isEmpty() &&
            !keys.contains(k, Qt::CaseInsensitive))
            keys.append(k);
    }
    return keys;
}
