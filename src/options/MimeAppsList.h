#pragma once
// The user's list of default applications per MIME type (mimeapps.list), edited in place: only
// the lines of the keys changed are touched, every other byte of the file stays as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMimeAppsList {
public:
    explicit TMimeAppsList(const QByteArray& text = QByteArray());

    // The desktop entry ids of the first "type=" line of [Default Applications], in order.
    QStringList Defaults(const QString& mimeType) const;
    // The first of Defaults, or empty.
    QString Default(const QString& mimeType) const;

    // Makes desktopId the type's default: the first such line gets desktopId followed by the
    // ids it held before (without desktopId and without dropId); without one a line is added
    // at the end of the section, which is created at the end of the file when missing.
    // False when the type or the id could not be written as one line of the file.
    bool SetDefault(const QString& mimeType, const QString& desktopId,
                    const QString& dropId = QString());
    // Takes desktopId out of the type's lines; a line left without ids is removed.
    void RemoveDefault(const QString& mimeType, const QString& desktopId);

    QByteArray Text() const;

    // A MIME type name or desktop entry id that fits in a key line.
    static bool IsValidName(const QString& name);

private:
    struct TLine {
        QByteArray text; // without its line ending
        QByteArray eol;  // "\n", "\r\n" or empty for a last line without one
    };
    // Index of the first key line of mimeType inside a default section, or -1.
    int FindKey(const QString& mimeType) const;
    static bool IsSectionHeader(const QByteArray& text, QByteArray* name = nullptr);
    static bool SplitKey(const QByteArray& text, QByteArray& key, QByteArray& value);
    static QStringList SplitIds(const QByteArray& value);
    static QByteArray JoinIds(const QStringList& ids);
    QByteArray LineEnding() const;

    QList<TLine> FLines;
};
