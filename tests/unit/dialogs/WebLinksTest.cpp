/*
 * Tests the helpers behind web links and the open-URL dialog. It covers building a page address
 * from a path, a host and a folder of shipped pages, and adding the product tag to addresses. It
 * also covers removing accelerator marks from captions and keeping the list of recently opened
 * addresses in an ini file. RecentUrlsTest gives each test its own temporary folder for that ini
 * file; Put writes raw text into the file before a TIniFile reads it.
 */
#include "app/IniFile.h"
#include "app/StrUtils.h"
#include "dialogs/OpenUrlDlg.h"
#include "dialogs/WebLinks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SiteAddress, HostOrShippedPages) {
    // Each case is path, host, shipped folder and expected address. A host wins over the folder.
    // With only a folder, the path becomes a file address: a folder path gets index.html, the
    // query is dropped and blanks are percent-encoded. With neither, a fixed public site over
    // plain http is used.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // path, host, shipped folder, address
        {"/freeware/zentrope/help/", "https://www.example.org", "/opt/site",
         "https://www.example.org/freeware/zentrope/help/"},
        {"/freeware/zentrope/check/?ver=1.5", "https://www.example.org", "",
         "https://www.example.org/freeware/zentrope/check/?ver=1.5"},
        {"/freeware/zentrope/help/", "", "/opt/site",
         "file:///opt/site/freeware/zentrope/help/index.html"},
        // A file has no query: the page itself is opened.
        {"/freeware/zentrope/check/?ver=1.5", "", "/opt/site",
         "file:///opt/site/freeware/zentrope/check/index.html"},
        {"/", "", "/opt/site", "file:///opt/site/index.html"},
        {"/freeware/zentrope/linktous.htm", "", "/opt/my site",
         "file:///opt/my%20site/freeware/zentrope/linktous.htm"},
        // Neither a host nor the pages: the public site.
        {"/feedback/", "", "", "http://www.zentrope.org/feedback/"},
    };
    for (const auto& [path, host, folder, expected] : cases)
        EXPECT_EQ(SiteAddressFor(path, host, folder), expected) << path << " " << host;
}

TEST(SiteAddress, ShippedPagesAreNeverTagged) {
    // The product tag is shared state, so the test sets it here and empties it again at the end so
    // that later tests see no tag.
    SetProductTag("ztr");
    EXPECT_EQ(ComposeWebAddress("file:///opt/site/index.html", true),
              "file:///opt/site/index.html");
    // A bare host gains an http scheme, and the tag is added as the query.
    EXPECT_EQ(ComposeWebAddress("www.example.org/feedback/", true),
              "http://www.example.org/feedback/?ztr");
    SetProductTag(QString());
}

TEST(StripAccelerator, Table) {
    // A single & is dropped and && becomes one &. So "&&&x" turns its pair into & and then drops
    // the & before x, leaving "&x".
    const std::pair<const char*, const char*> cases[] = {
        {"Installed &Flash Information", "Installed Flash Information"},
        {"Save &As...", "Save As..."},
        {"Tom && Jerry", "Tom & Jerry"},
        {"&&&x", "&x"},
        {"trailing&", "trailing"},
        {"", ""},
    };
    for (const auto& [caption, expected] : cases)
        EXPECT_EQ(StripAccelerator(caption), expected) << caption;
}

class RecentUrlsTest : public ::testing::Test {
protected:
    // A failed ASSERT here only leaves this helper; the calling test goes on and then fails on the
    // file it expected.
    void Put(const QByteArray& text) {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString Path() const { return FDir.filePath(QStringLiteral("zentrope.ini")); }
    QTemporaryDir FDir;
};

// Entry 2 is missing, so reading stops after entry 1 and entry 3 is never reached.
TEST_F(RecentUrlsTest, ListEndsAtTheFirstGap) {
    Put("[RecentUrls]\n1=http://a.org/a.swf\n3=http://c.org/c.swf\n");
    TIniFile ini(Path());
    EXPECT_EQ(ReadRecentUrls(ini), QStringList{"http://a.org/a.swf"});
}

TEST_F(RecentUrlsTest, RememberRules) {
    const QStringList start = {"http://a.org/x.swf"};
    // Rejected: empty text, a bare scheme (even in capitals or with trailing blanks), and an
    // address already listed in other letter case. An accepted address goes to the front exactly
    // as typed, blanks and missing scheme included.
    const std::tuple<const char*, bool, QStringList> cases[] = {
        {"http://", false, start},
        {"HTTP://  ", false, start},
        {"https://", false, start},
        {"https://c.org/s.swf", true, {"https://c.org/s.swf", "http://a.org/x.swf"}},
        {"", false, start},
        // Same address in other letters: neither added nor moved.
        {"HTTP://A.ORG/X.SWF", false, start},
        {"http://b.org/y.swf", true, {"http://b.org/y.swf", "http://a.org/x.swf"}},
        // Blanks stay in the remembered text.
        {" http://b.org/y.swf ", true, {" http://b.org/y.swf ", "http://a.org/x.swf"}},
        {"b.org/z.swf", true, {"b.org/z.swf", "http://a.org/x.swf"}},
    };
    for (const auto& [typed, added, expected] : cases) {
        // Each case starts from a fresh copy, so the cases do not affect one another.
        QStringList items = start;
        EXPECT_EQ(RememberUrl(items, typed), added) << typed;
        EXPECT_EQ(items, expected) << typed;
    }
}

// Twenty addresses plus one new one make 21. After the write and read back, the list holds 20 with
// the new one first. The oldest, site20, is gone, so site19 is last.
TEST_F(RecentUrlsTest, TwentyAreWrittenAndTheOldestDrops) {
    QStringList items;
    for (int i = 1; i <= 20; ++i)
        items.append(QStringLiteral("http://site%1.org/").arg(i));
    ASSERT_TRUE(RememberUrl(items, "http://new.org/"));
    TIniFile ini(Path());
    WriteRecentUrls(ini, items);
    const QStringList back = ReadRecentUrls(ini);
    ASSERT_EQ(back.size(), 20);
    EXPECT_EQ(back.front(), "http://new.org/");
    EXPECT_EQ(back.back(), "http://site19.org/");
}

TEST_F(RecentUrlsTest, UnwritableFileLosesTheAddressSilently) {
    // The folder does not exist, so the write fails, and it must do so without throwing.
    TIniFile ini(FDir.filePath(QStringLiteral("no/such/folder/zentrope.ini")));
    EXPECT_NO_THROW(WriteRecentUrls(ini, {"http://a.org/"}));
}

} // namespace
