/*
 * Loads a language file's bytes, decodes them and splits them into left-trimmed lines, indexing
 * each section header by its upper-cased, bracketed name. The raw bytes are kept so that
 * SetCharset can decode and parse again once the file's declared character set is known.
 * ReadEntry, ReadSectionLines and GetSectionLink all start from the index and scan forward to the
 * next line beginning with '['.
 */
#include "i18n/LangFile.h"

#include "i18n/LangCharset.h"

#include <QFile>

namespace {

// Every control character counts as blank, not only spaces and tabs.
bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

QString TrimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.mid(i);
}

QString TrimBoth(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && IsBlank(s[end - 1]))
        --end;
    return TrimLeft(s.left(end));
}

QString RemoveEnclosingQuotes(const QString& value) {
    if (value.isEmpty() || value.front() != QLatin1Char('"') || value.back() != QLatin1Char('"'))
        return value;
    // A lone quote character is both first and last and yields an empty string; "abc" in quotes
    // gives abc.
    return value.size() < 2 ? QString() : value.mid(1, value.size() - 2);
}

QByteArray ReadBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ELangFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.size() > TS4IniFile::MaxFileSize)
        throw ELangFileError(QStringLiteral("The file \"%1\" is too large.").arg(fileName));
    // Reading one byte past the limit catches a file that grew after its size was checked.
    QByteArray bytes = file.read(TS4IniFile::MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > TS4IniFile::MaxFileSize)
        throw ELangFileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    return bytes;
}

} // namespace

TS4IniFile::TS4IniFile(const QString& fileName) : TS4IniFile(fileName, ReadBytes(fileName)) {}

TS4IniFile::TS4IniFile(const QString& fileName, const QByteArray& bytes) : FFileName(fileName) {
    // A NUL byte ends the text.
    const qsizetype nul = bytes.indexOf('\0');
    FBytes = nul < 0 ? bytes : bytes.left(nul);
    // -1 decodes as UTF-8 or, failing that, as Windows-1252.
    Parse(DecodeLanguageText(FBytes, -1));
}

void TS4IniFile::SetCharset(int charset) {
    Parse(DecodeLanguageText(FBytes, charset));
}

void TS4IniFile::Parse(const QString& text) {
    FLines.clear();
    FIndex.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        FLines << TrimLeft(text.mid(start, end - start));
        // A CR LF pair ends one line, not two; a lone CR or LF each ends a line, and a final line
        // break adds no empty line.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    for (int i = 0; i < FLines.size(); ++i) {
        if (FLines[i].startsWith(QLatin1Char('['))) {
            // The first header of a name counts.
            const QString name = TrimBoth(FLines[i]).toUpper();
            if (!FIndex.contains(name))
                FIndex.insert(name, i);
        }
    }
}

int TS4IniFile::FindSection(const QString& section) const {
    return FIndex.value(QLatin1Char('[') + section.toUpper() + QLatin1Char(']'), -1);
}

QString TS4IniFile::ReadEntry(const QString& section, const QString& key,
                              const QString& def) const {
    const int header = FindSection(section);
    if (header < 0)
        return def;
    const QString prefix = key + QLatin1Char('=');
    for (int i = header + 1; i < FLines.size(); ++i) {
        const QString& line = FLines[i];
        // The key must be followed directly by '=', so "Caption = x" does not match the key
        // Caption.
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return RemoveEnclosingQuotes(line.mid(prefix.size()));
        if (line.startsWith(QLatin1Char('[')))
            break;
    }
    return def;
}

void TS4IniFile::ReadSectionLines(const QString& section, QStringList& lines) const {
    const int header = FindSection(section);
    if (header < 0)
        return;
    lines.clear();
    for (int i = header + 1; i < FLines.size(); ++i) {
        QString line = FLines[i];
        if (line.startsWith(QLatin1Char('[')))
            break;
        // Only quoted entries become message lines: Msg1="Hello" is kept as Msg1=Hello.
        if (TrimBoth(line).isEmpty() || !line.contains(QLatin1String("=\"")))
            continue;
        if (line.endsWith(QLatin1Char('"')))
            line.chop(1);
        // The opening quote may have been the closing one too (Key=").
        const qsizetype open = line.indexOf(QLatin1String("=\""));
        if (open >= 0)
            line.remove(open + 1, 1);
        lines << line;
    }
}

bool TS4IniFile::GetSectionLink(const QString& section, QString& name) const {
    const int header = FindSection(section);
    if (header < 0 || header + 1 >= FLines.size())
        return false;
    const QString& line = FLines[header + 1];
    // Only the line right after the header is checked, and at least one character must follow
    // "@="; the name is taken as it stands.
    if (line.size() < 3 || line[0] != QLatin1Char('@') || line[1] != QLatin1Char('='))
        return false;
    name = line.mid(2);
    return true;
}
