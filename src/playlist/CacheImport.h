#pragma once
// The movies web browsers keep in their caches: where the caches are (Firefox in the user's
// cache folder; Internet Explorer and Opera in the Wine prefix, when there is one), scanning a
// folder tree for movies, the address a Firefox cache entry came from, and finding the cached
// copy of a web movie.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Told the folder a scan is entering, so that a long scan can show where it is.
using TScanProgress = std::function<void(const QString& folder)>;

// The Internet Explorer cache folder of the Wine prefix; nullopt when its registry key cannot
// be opened. Raises EPlayerError when the value is not text.
std::optional<QString> IECacheFolder();
// The folder under which Firefox keeps its profiles' caches (it may not exist).
QString FirefoxCacheFolder();
// The cache of the Opera registered in the Wine prefix; nullopt unless the program registered
// there is opera.exe.
std::optional<QString> OperaCacheFolder();

// Appends the full paths of the movie files in the folder tree, depth first in the order the
// file system lists the entries. A movie file passes the signature test (bySignature) or has
// the extension ".swf" in any letter case. Linked folders are not entered; a folder that cannot
// be listed adds nothing.
void ScanFolderForMovies(const QString& folder, QStringList& list, bool bySignature,
                         const TScanProgress& progress = {});
// ScanFolderForMovies of folder, or of the Internet Explorer cache when folder is "" (nothing
// when that cache is unknown).
void CollectCacheMovies(QStringList& list, const QString& folder, bool bySignature,
                        const TScanProgress& progress = {});

// The address a Firefox cache entry ("cache2" format: the data, then the metadata with the
// entry's key, then the data's size as the last four bytes) was fetched from; "" for any other
// file.
QString CacheEntryAddress(const QString& path);

// The first file in the tree whose name matches pattern ("*" any text, "?" one character,
// letter case ignored), the folder's own files before its subfolders; "" when none does.
QString FindFileInTree(const QString& pattern, const QString& folder);
// The Internet Explorer cache's copy of the movie at a web address (movie[1].swf for
// .../movie.swf); "" when there is none or the cache is unknown.
QString FindCachedCopy(const QString& url);
