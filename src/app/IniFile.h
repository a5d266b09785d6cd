#pragma once
// The settings file: an ini file read and written with the semantics of the Windows profile
// functions. Sections and keys match without regard to case and the first match wins; values
// lose their surrounding quotes when read; every write goes to the file at once and leaves
// every other line of it as it was.

#include <QString>
#include <QStringList>
#include <stdexcept>

// A write the system refused; the message is "Unable to write to <path>".
class EIniFileError : public std::runtime_error {
public:
    explicit EIniFileError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

class TIniFile {
public:
    // Longest value a read returns.
    static constexpr int MaxValueLength = 2048;

    explicit TIniFile(const QString& fileName);

    QString FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or hexadecimal after "0x" or "$"; anything else gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Read as an integer; any value but 0 is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // These throw EIniFileError when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The keys of a section in file order, each once.
    QStringList ReadSection(const QString& section) const;

    // The integer rule on its own: true and the number when text is one.
    static bool ParseInteger(const QString& text, int& value);

private:
    struct TLines {
        QStringList lines;
        QString eol = QStringLiteral("\n");
        bool endsWithEol = true;
    };
    TLines Load() const;
    void Store(const TLines& content) const;

    QString FFileName;
};
