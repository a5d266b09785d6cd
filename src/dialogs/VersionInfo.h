#pragma once
// The version texts of a file: for the engine plugin, its embedded metadata. A file without
// them (or no file at all) gives empty texts and a data size of 0; nothing is ever raised.

#include <QByteArray>
#include <QString>

class TVersionInfo {
public:
    explicit TVersionInfo(const QString& fileName);

    // The metadata as it was read; empty when the file has none.
    const QByteArray& VersionData() const { return FVersionData; }
    int DataSize() const { return int(FVersionData.size()); }

    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    // 2 for a library that carries version texts, 0 without them.
    int FileType = 0;

private:
    QByteArray FVersionData;
};
