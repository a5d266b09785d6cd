/*
 * Finds Flash movies in browser caches and in folder trees for the playlist. Cache folders come
 * from the Wine registry (the current user's "cache" shell folder, or a profile folder beside a
 * registered opera.exe) or from the user cache folder. ScanFolderForMovies walks a tree
 * depth-first, reporting each folder to progress and keeping files by signature or by extension.
 * CacheEntryAddress reads the address stored near the end of a cache entry file. FindCachedCopy
 * searches the registry's cache folder for a file whose name begins like the one in a URL.
 * Failures give an empty string or no value, while a registry value that is not text throws
 * EPlayerError.
 */
#include "playlist/CacheImport.h"

#include "platform/Folders.h"
#include "platform/WineRegistry.h"
#include "player/SwfRecognition.h"
#include "playlist/PlayListFormat.h"
#include "playlist/PlayerError.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// The "cache" value under this key names the cache folder.
const char* const ShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Its default value is read as a program path, and it is taken only when that path's file name is
// opera.exe.
const char* const OperaKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe";

// A registry value that must be text, as the registry's own reader insists.
QString TextOf(const TRegValue& value, const QString& name) {
    if (value.Kind != TRegValue::Text)
        throw EPlayerError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return value.Data;
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Lists hidden and system entries as well, without . and .., in the order QDirIterator yields
// them.
QDirIterator FolderEntries(const QString& folder, const QStringList& nameFilters = {}) {
    return QDirIterator(folder, nameFilters,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A Windows-style path's file-name part: after its last backslash, slash or colon.
int LastWindowsSeparator(const QString& path) {
    // Returns -1 when there is no separator, so mid(at + 1) then gives the whole path.
    int at = -1;
    for (int i = 0; i < path.size(); ++i) {
        if (path[i] == u'\\' || path[i] == u'/' || path[i] == u':')
            at = i;
    }
    return at;
}

bool HasSwfExtension(const QString& name) {
    const int dot = name.lastIndexOf(u'.');
    return dot >= 0 && SameTextAscii(name.mid(dot), QStringLiteral(".SWF"));
}

// Folds only A to Z; every other character compares as it is.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

// "*" matches any text, "?" one character; ASCII letters match in either case.
bool WildcardMatch(QStringView pattern, QStringView name) {
    // After a mismatch that follows a "*", the star swallows one more character of the name and
    // matching resumes after it. For example, "clip*.swf" against "clip1.swf" lets the star take
    // "1", and then ".swf" matches.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || Lower(pattern[p].unicode()) ==
                                                                    Lower(name[n].unicode()))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// There is no bounds check here. The metadata has at least 29 bytes, so the reads at 0 and 24 stay
// inside it.
quint32 BigEndian32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

} // namespace

// Gives no value when the registry has no "cache" entry, and an empty string when it expands to
// nothing. Otherwise the expanded value is returned as a Unix path.
std::optional<QString> IECacheFolder() {
    const TWineRegistry registry;
    const auto value = registry.ReadValue(
        TRegRoot::CurrentUser, QString::fromLatin1(ShellFoldersKey), QStringLiteral("cache"));
    if (!value)
        return std::nullopt;
    const QString folder = registry.ExpandEnvironment(TextOf(*value, QStringLiteral("cache")));
    // An empty value would name a whole drive: nothing is scanned then.
    return folder.isEmpty() ? QString() : registry.UnixPath(folder);
}

QString FirefoxCacheFolder() {
    return UserCacheFolder() + QStringLiteral("/mozilla/firefox");
}

std::optional<QString> OperaCacheFolder() {
    const TWineRegistry registry;
    const auto value =
        registry.ReadValue(TRegRoot::LocalMachine, QString::fromLatin1(OperaKey), QString());
    if (!value)
        return std::nullopt;
    const QString program = TextOf(*value, QStringLiteral("Netscape.exe"));
    // With no separator, the whole text counts as the file name. The cache lies in profile\cache4
    // beside the program.
    const int separator = LastWindowsSeparator(program);
    if (!SameTextAscii(program.mid(separator + 1), QStringLiteral("opera.exe")))
        return std::nullopt;
    return registry.UnixPath(program.left(separator + 1) + QStringLiteral("profile\\cache4"));
}

// Recurses depth-first, calling progress with each folder (slash included) before its entries. By
// signature, each file is opened and its first bytes are read; otherwise only a ".swf" extension
// counts. Paths are appended, so list may already hold entries.
void ScanFolderForMovies(const QString& folder, QStringList& list, bool bySignature,
                         const TScanProgress& progress) {
    const QString base = WithSlash(folder);
    if (progress)
        progress(base);
    QDirIterator it = FolderEntries(base);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // A linked folder may lead back up the tree.
            if (!info.isSymLink())
                ScanFolderForMovies(base + it.fileName(), list, bySignature, progress);
            continue;
        }
        const QString path = base + it.fileName();
        if (bySignature ? IsSwfFile(path) : HasSwfExtension(it.fileName()))
            list.append(path);
    }
}

// A given folder is scanned instead of the registry's cache. Without one, a missing or empty cache
// value means nothing is scanned.
void CollectCacheMovies(QStringList& list, const QString& folder, bool bySignature,
                        const TScanProgress& progress) {
    if (!folder.isEmpty()) {
        ScanFolderForMovies(folder, list, bySignature, progress);
        return;
    }
    const std::optional<QString> cache = IECacheFolder();
    if (cache && !cache->isEmpty())
        ScanFolderForMovies(*cache, list, bySignature, progress);
}

QString CacheEntryAddress(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    constexpr qint64 chunkSize = 256 * 1024;
    constexpr qint64 headerMin = 28;
    // At least 32 bytes are needed: the trailing 4-byte size plus the smallest header.
    if (size < 4 + headerMin || !file.seek(size - 4))
        return QString();
    const QByteArray tail = file.read(4);
    if (tail.size() != 4)
        return QString();
    // The data's size, which is where the metadata begins.
    const qint64 dataSize = BigEndian32(tail, 0);
    // A hash of the metadata, then two bytes per chunk of data, then the header.
    const qint64 headerAt = dataSize + 4 + 2 * ((dataSize + chunkSize - 1) / chunkSize);
    const qint64 metaSize = size - 4 - headerAt;
    // A size pointing past the end makes metaSize negative and is rejected; the 16 MiB limit
    // bounds the read.
    if (metaSize < headerMin + 1 || metaSize > 16 * 1024 * 1024 || !file.seek(headerAt))
        return QString();
    const QByteArray meta = file.read(metaSize);
    if (meta.size() != metaSize)
        return QString();
    const quint32 version = BigEndian32(meta, 0);
    const quint32 keySize = BigEndian32(meta, 24);
    // Version 1 headers end after the key size; later ones carry a word of flags after it.
    const qint64 likely = version >= 2 ? 32 : 28;
    // Tries the likely header size first and then the other (32 then 28, or 28 then 32). A size
    // fits only when the key and the NUL after it lie inside the metadata.
    for (const qint64 headerSize : {likely, 60 - likely}) {
        if (headerSize + qint64(keySize) >= metaSize || meta[headerSize + keySize] != '\0')
            continue;
        const QString key = QString::fromUtf8(meta.mid(headerSize, keySize));
        // Tags such as "a," or "O^...," come before ":" and the address.
        for (qsizetype i = 0; i < key.size(); ++i) {
            if (key[i] != u':' || (i > 0 && key[i - 1] != u','))
                continue;
            const QString address = key.mid(i + 1);
            // An address becomes a line of the playlist: none with line breaks or the like.
            for (QChar c : address) {
                // One control character rejects the entry outright; the other header size is not
                // tried then.
                if (c.unicode() < 32)
                    return QString();
            }
            return address;
        }
    }
    return QString();
}

// Checks every entry of a folder before entering its subfolders, so a shallower match wins. Folder
// names can match as well as file names, and linked folders are never entered.
QString FindFileInTree(const QString& pattern, const QString& folder) {
    const QString base = WithSlash(folder);
    QStringList subfolders;
    QDirIterator it = FolderEntries(base);
    while (it.hasNext()) {
        it.next();
        if (WildcardMatch(pattern, it.fileName()))
            return base + it.fileName();
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            subfolders.append(base + it.fileName());
    }
    for (const QString& sub : subfolders) {
        const QString found = FindFileInTree(pattern, sub);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString FindCachedCopy(const QString& url) {
    QString text = url;
    text.replace(u'/', u'\\');
    const int separator = LastWindowsSeparator(text);
    const QString name = text.mid(separator + 1);
    const int nameDot = name.lastIndexOf(u'.');
    const QString stem = nameDot >= 0 ? name.left(nameDot) : name;
    const int dot = text.lastIndexOf(u'.');
    const QString ext = dot > separator ? text.mid(dot) : QString();
    const std::optional<QString> cache = IECacheFolder();
    if (!cache || cache->isEmpty())
        return QString();
    return FindFileInTree(stem + u'*' + ext, *cache);
}
