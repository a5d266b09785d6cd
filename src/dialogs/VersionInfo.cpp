/*
 * Reads the version texts of a plugin file from the JSON metadata that Qt plugins embed. A missing
 * file, or one without metadata, leaves every text empty, FileType at 0 and the data empty.
 * Otherwise the metadata is kept as compact JSON, each named text is taken from its key, two older
 * key names fill gaps, and FileType becomes 2.
 */
#include "dialogs/VersionInfo.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>

namespace {
constexpr int LibraryFileType = 2;
}

TVersionInfo::TVersionInfo(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    // The loader reads the metadata from the file without running any of its code.
    QPluginLoader loader(fileName);
    // Only the object under the "MetaData" key is used; the loader's own keys around it are
    // ignored.
    const QJsonObject meta = loader.metaData().value(QStringLiteral("MetaData")).toObject();
    if (meta.isEmpty())
        return;
    FVersionData = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    const std::pair<QString*, const char*> fields[] = {
        {&CompanyName, "CompanyName"},       {&FileDescription, "FileDescription"},
        {&FileVersion, "FileVersion"},       {&InternalName, "InternalName"},
        {&LegalCopyright, "LegalCopyright"}, {&LegalTrademarks, "LegalTrademarks"},
        {&OriginalFilename, "OriginalFilename"}, {&ProductName, "ProductName"},
        {&ProductVersion, "ProductVersion"}, {&Comments, "Comments"},
    };
    // A key absent from the metadata gives an empty string.
    for (const auto& [field, key] : fields)
        *field = meta.value(QLatin1String(key)).toString();
    // Metadata of an older build named only these two.
    if (FileDescription.isEmpty())
        FileDescription = meta.value(QStringLiteral("Description")).toString();
    if (FileVersion.isEmpty())
        FileVersion = meta.value(QStringLiteral("Version")).toString();
    // Set only when metadata was found.
    FileType = LibraryFileType;
}
