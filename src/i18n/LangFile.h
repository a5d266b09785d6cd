#pragma once
// The reader of language files (*.lng): a loose ini form kept in memory as lines, with a section
// index built once. It answers the value of a key, the quoted message lines of a section and the
// section a section links to. Read-only: nothing is ever written back.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>

// A language file that cannot be read (missing, unreadable, too large).
class ELangFileError : public std::runtime_error {
public:
    explicit ELangFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TS4IniFile {
public:
    // Larger files are refused rather than held in memory: no real language file comes close.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;

    // Reads the file; throws ELangFileError when it cannot. The text is decoded as UTF-8 when
    // it is valid UTF-8, else as Windows-1252, until SetCharset says otherwise.
    explicit TS4IniFile(const QString& fileName);
    // The same over bytes already in memory.
    TS4IniFile(const QString& fileName, const QByteArray& bytes);

    QString FileName() const { return FFileName; }
    // Every line with its leading characters up to code 32 removed.
    const QStringList& Lines() const { return FLines; }

    // Decodes the file's bytes again in the code page of a font character set (only its low
    // 8 bits count) and rebuilds the lines and the index.
    void SetCharset(int charset);

    // The first entry "Key=" of the section, enclosing quotes removed; def when there is none.
    QString ReadEntry(const QString& section, const QString& key, const QString& def) const;
    // Replaces lines with the section's message lines (Key="Text"); a missing section leaves
    // lines untouched.
    void ReadSectionLines(const QString& section, QStringList& lines) const;
    // True with the name of the linked section when the section's first line is "@=Name".
    bool GetSectionLink(const QString& section, QString& name) const;

private:
    void Parse(const QString& text);
    // Line number of the section's header, -1 when missing.
    int FindSection(const QString& section) const;

    QString FFileName;
    QByteArray FBytes;
    QStringList FLines;
    QHash<QString, int> FIndex;
};
