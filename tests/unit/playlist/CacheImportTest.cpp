/*
 * Tests the import of movies from browser caches into a TPlayListHelper and the lookup of a cached
 * copy by its address. SetUp points WINEPREFIX and XDG_CACHE_HOME into the test's temporary folder
 * and TearDown puts the saved values back, so every cache location is derived from these
 * variables. FirefoxEntry builds cache entry files, and MakeIECache builds a prefix whose registry
 * names the cache folder. Titles sorts its result, so the checks do not depend on the order in
 * which entries are found.
 */
#include "playlist/CacheImport.h"
#include "playlist/PlayListHelper.h"
#include "playlist/PlayerError.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/WinePrefix.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A Firefox "cache2" entry file: the data, the metadata (hashes, header, key, elements) and
// the data's size as the last four bytes, all numbers big-endian.
QByteArray FirefoxEntry(const QByteArray& data, const QByteArray& key, quint32 version = 3) {
    QByteArray out = data;
    const auto be32 = [&out](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        out.append(b, 4);
    };
    be32(0x1234abcd);
    // There is one chunk for each started 256 KiB of data: 3 bytes give 1 chunk and 300 KiB + 3
    // bytes give 2. Each chunk adds two bytes of hash.
    const qsizetype chunks = (data.size() + 256 * 1024 - 1) / (256 * 1024);
    out.append(QByteArray(2 * chunks, '\x5a'));
    // Six header numbers follow, the first being the version the caller gives.
    for (quint32 v : {version, 3u, 1700000000u, 1700000000u, 77u, 0xffffffffu})
        be32(v);
    be32(quint32(key.size()));
    // Only version 2 and later have this extra word before the key, so version 1 entries test the
    // shorter layout.
    if (version >= 2)
        be32(0);
    out += key;
    // The key is closed by a NUL.
    out += '\0';
    // The explicit length of 51 keeps the NULs that end each element name and value; the
    // length-less const char* form would stop at the first one.
    out += QByteArray("request-method\0GET\0response-head\0HTTP/1.1 200 OK\r\n\0", 51);
    // The data's size closes the file as its last four bytes, which is where a reader finds it.
    be32(quint32(data.size()));
    return out;
}

QStringList Titles(const TPlayListHelper& list) {
    QStringList titles;
    for (int i = 0; i < list.EntryCount(); ++i)
        titles << list.Entry(i)->Title();
    titles.sort();
    return titles;
}

class CacheImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // Both variables are saved so that TearDown can restore them.
        FSavedPrefix = qgetenv("WINEPREFIX");
        FSavedCache = qgetenv("XDG_CACHE_HOME");
        // Both point into the temporary folder, so the cache lookups only see what the test made.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FDir.filePath("cache")));
        qputenv("WINEPREFIX", QFile::encodeName(FDir.filePath("wine")));
    }
    void TearDown() override {
        qputenv("WINEPREFIX", FSavedPrefix);
        qputenv("XDG_CACHE_HOME", FSavedCache);
    }

    // The prefix's Internet Explorer cache, with the registry naming it in a letter case that
    // differs from the disk.
    QString MakeIECache(const QByteArray& cacheValue =
                            "str(2):\"%USERPROFILE%\\\\appdata\\\\LOCAL\\\\inetcache\"") {
        // The Cache value lives in the user registry text, and the USERPROFILE it refers to lives
        // in the volatile environment key.
        const QByteArray user =
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell "
            "Folders] 1700000000\n\"Cache\"=" +
            cacheValue +
            "\n\n[Volatile Environment] 1700000000\n"
            "\"USERPROFILE\"=\"C:\\\\users\\\\tester\"\n";
        const QString driveC = MakeWinePrefix(FDir.filePath("wine"), user, "");
        // The folder is made in the disk's spelling, while the registry value names it in another
        // letter case.
        const QString cache = driveC + "/users/tester/AppData/Local/INetCache";
        QDir().mkpath(cache);
        return cache;
    }

    QTemporaryDir FDir;
    QByteArray FSavedPrefix, FSavedCache;
};

TEST_F(CacheImportTest, FirefoxCacheGivesItsMoviesNamedByAddress) {
    const QString entries = FirefoxCacheFolder() + "/abcd1234.default-release/cache2/entries";
    WriteTestFile(entries + "/0A1B",
                  FirefoxEntry("FWS\x06movie one", ":http://example.com/one.swf"));
    WriteTestFile(
        entries + "/2C3D",
        FirefoxEntry("CWS\x0a compressed", "O^userContextId=1,a,:http://example.com/two.swf?v=2"));
    // HTML data has no movie signature, so this entry is left out.
    WriteTestFile(entries + "/4E5F", FirefoxEntry("<html></html>", ":http://example.com/"));
    // Named like a movie, but not one; and the cache's own index.
    WriteTestFile(entries + "/../fake.swf", "not a movie");
    WriteTestFile(entries + "/../index", QByteArray(40, '\0'));
    // The cache folder lies under XDG_CACHE_HOME.
    ASSERT_EQ(FirefoxCacheFolder(), FDir.filePath("cache") + "/mozilla/firefox");

    TPlayListHelper list;
    list.SetFileName("/somewhere/kept.ztr");
    // The earlier entry shows that the import replaces the list rather than adding to it.
    list.AddPath("/old/entry.swf", true);
    QStringList scanned;
    list.ImportFolder(FirefoxCacheFolder(), true,
                      [&scanned](const QString& folder) { scanned << folder; });

    // The titles are the addresses alone; the old entry is gone.
    EXPECT_EQ(Titles(list),
              QStringList({"http://example.com/one.swf", "http://example.com/two.swf?v=2"}));
    QStringList files;
    for (int i = 0; i < list.EntryCount(); ++i)
        files << QFileInfo(list.Entry(i)->Path()).fileName();
    files.sort();
    EXPECT_EQ(files, QStringList({"0A1B", "2C3D"}));
    // The import keeps the list's file name and leaves it unmodified, with row 0 selected and a
    // next entry available.
    EXPECT_EQ(list.FileName(), "/somewhere/kept.ztr");
    EXPECT_FALSE(list.Modified());
    EXPECT_EQ(list.SelectedRow(), 0);
    EXPECT_TRUE(list.HasNext());
    // Scanned folders are reported with a trailing slash.
    EXPECT_TRUE(scanned.contains(entries + "/"));
}

TEST_F(CacheImportTest, CacheEntryAddressReadsOnlyWellFormedEntries) {
    const QByteArray big = "FWS" + QByteArray(300 * 1024, 'x'); // two chunks of hashes
    // The data's size claims more than the file holds.
    QByteArray truncated = FirefoxEntry("FWS", ":http://example.com/a.swf");
    truncated.replace(truncated.size() - 4, 4, "\x00\xff\xff\x00");
    const std::pair<QByteArray, const char*> cases[] = {
        {FirefoxEntry("FWS", ":http://example.com/a.swf"), "http://example.com/a.swf"},
        {FirefoxEntry("FWS", "a,:http://example.com/b.swf", 1), "http://example.com/b.swf"},
        {FirefoxEntry(big, ":http://example.com/big.swf"), "http://example.com/big.swf"},
        {FirefoxEntry("FWS", "no address here"), ""},
        {FirefoxEntry("FWS", ":http://example.com/x\ny.swf"), ""},
        {truncated, ""},
        {"FWS\x06plain movie without metadata", ""},
        {"", ""},
    };
    // Each case yields the address or empty text. They cover version 1 without the extra word, two
    // chunks of hashes, a key with no address, an address with a line break, a size larger than
    // the file, a movie with no metadata and an empty file.
    int n = 0;
    for (const auto& [bytes, address] : cases) {
        const QString path = FDir.filePath(QString("entry%1").arg(n++));
        WriteTestFile(path, bytes);
        EXPECT_EQ(CacheEntryAddress(path), QString(address)) << n;
    }
    // A missing file also reads as empty.
    EXPECT_EQ(CacheEntryAddress(FDir.filePath("missing")), QString());
}

TEST_F(CacheImportTest, InternetExplorerCacheOfTheWinePrefix) {
    const QString cache = MakeIECache();
    WriteTestFile(cache + "/Content.IE5/AB12CD34/movie[1].swf", "FWS");
    WriteTestFile(cache + "/Content.IE5/EF56/Intro.SWF", "anything");
    WriteTestFile(cache + "/Content.IE5/EF56/page[1].htm", "FWS");
    WriteTestFile(cache + "/Content.IE5/EF56/swf", "FWS");
    // A link back up the tree is not followed.
    QFile::link("..", cache + "/Content.IE5/loop");

    TPlayListHelper list;
    // With no folder given, the import reads the cache folder named in the prefix's registry,
    // walking into its subfolders.
    list.ImportFolder(QString(), false);
    // Intro.SWF is taken by its extension in any case even though its data has no signature, while
    // page[1].htm with movie data and a file named only "swf" are not. Titles drop the extension.
    EXPECT_EQ(Titles(list), QStringList({"Intro", "movie[1]"}));

    const auto found = [](const QString& url) {
        // canonicalFilePath resolves the path returned, so it can be compared with the path built
        // from the drive folder.
        return QFileInfo(FindCachedCopy(url)).canonicalFilePath();
    };
    // "movie.swf" finds "movie[1].swf", whose name carries a bracketed number, and "intro.swf"
    // finds "Intro.SWF" in another letter case.
    EXPECT_EQ(found("http://example.com/movies/movie.swf"),
              cache + "/Content.IE5/AB12CD34/movie[1].swf");
    EXPECT_EQ(found("http://example.com/intro.swf"), cache + "/Content.IE5/EF56/Intro.SWF");
    // With no matching file the result is empty.
    EXPECT_EQ(FindCachedCopy("http://example.com/other.swf"), QString());
}

TEST_F(CacheImportTest, WithoutACacheKeyNothingIsImported) {
    TPlayListHelper list;
    list.AddPath("/old/entry.swf", true);
    // No prefix at all.
    list.ImportFolder(QString(), false);
    // Even with no prefix, the import clears the list.
    EXPECT_EQ(list.EntryCount(), 0);
    EXPECT_EQ(FindCachedCopy("http://example.com/movie.swf"), QString());

    // A value that is no text is the registry's error.
    MakeIECache("dword:00000001");
    EXPECT_THROW(list.ImportFolder(QString(), false), EPlayerError);
}

TEST_F(CacheImportTest, OperaOnlyWhenOperaIsRegistered) {
    // prefixWith deletes any earlier prefix, then writes a system text whose App Paths key for
    // Netscape.exe names the given program as its default value.
    const auto prefixWith = [this](const QByteArray& program) {
        const QByteArray system = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
                                  "Paths\\\\Netscape.exe] 1700000000\n@=\"" +
                                  program + "\"\n";
        QDir(FDir.filePath("wine")).removeRecursively();
        return MakeWinePrefix(FDir.filePath("wine"), "", system);
    };
    const QString driveC = prefixWith("C:\\\\Program Files\\\\Opera\\\\OPERA.EXE");
    QDir().mkpath(driveC + "/Program Files/Opera/profile/cache4");
    // With OPERA.EXE registered, the folder is profile/cache4 beside that program, reached through
    // dosdevices.
    EXPECT_EQ(OperaCacheFolder(),
              FDir.filePath("wine") + "/dosdevices/c:/Program Files/Opera/profile/cache4");
    prefixWith("C:\\\\Program Files\\\\Netscape\\\\netscape.exe");
    // Another program registered under the same key gives no folder.
    EXPECT_EQ(OperaCacheFolder(), std::nullopt);
    QDir(FDir.filePath("wine")).removeRecursively();
    // Neither does a prefix that is not there at all.
    EXPECT_EQ(OperaCacheFolder(), std::nullopt);
}

} // namespace
