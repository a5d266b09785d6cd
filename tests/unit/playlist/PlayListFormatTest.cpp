// The text pieces of the playlist format: comma text, titles, path kinds, line splitting.

#include "playlist/PlayListFormat.h"

#include <gtest/gtest.h>

namespace {

struct CommaCase {
    QStringList items;
    QString text;
};

TEST(CommaText, WritesAndReadsBack) {
    const CommaCase cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"plain"}, "plain"},
        {{"two words", "x"}, "\"two words\",x"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a,b", "c"}, "\"a,b\",c"},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{"a", "", "b"}, "a,,b"},
        {{"tab\there"}, "\"tab\there\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommaText(c.items), c.text) << c.text.toStdString();
        EXPECT_EQ(ReadCommaText(c.text), c.items) << c.text.toStdString();
    }
}

TEST(CommaText, ReadsLooseText) {
    const CommaCase cases[] = {
        {{"a", "b", "c"}, "  a b\tc  "},        // blanks separate unquoted items
        {{"a", "b"}, "a ,  b"},                 // blanks around a comma are skipped
        {{"a"}, "a , "},                        // a comma followed by blanks adds nothing
        {{"open end"}, "\"open end"},           // no closing quote: to the end
        {{"ab", "cd", "ef"}, "\"ab\"cd,ef"},    // text after a closing quote is a new item
        {{"x"}, QString("x") + QChar(0) + "y"}, // a NUL ends the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadCommaText(c.text), c.items) << c.text.toStdString();
}

TEST(DefaultTitle, TakesFileNameWithoutExtension) {
    const std::pair<QString, QString> cases[] = {
        {"/movies/intro.swf", "intro"},
        {"/movies/archive.tar.gz", "archive.tar"},
        {"/movies.v2/noext", "noext"},
        {"/movies/Chapter 1: intro.swf", "Chapter 1: intro"}, // a colon is part of a Linux name
        {"C:\\Movies\\intro.swf", "intro"},                   // written on Windows
        {"C:intro.swf", "intro"},
        {"\\\\server\\share\\x.swf", "x"},
        {"http://example.com/a.swf", "http://example.com/a"},
        {"HTTP://example.com/dir.v2/a", "HTTP://example.com/dir.v2/a"},
        {"http://example.com:8080", "http://example.com:8080"},
        {"intro.swf", "intro"},
        {"", ""},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(DefaultTitle(path), title) << path.toStdString();
}

TEST(PathKinds, WebAddressesAndAbsolutePaths) {
    EXPECT_TRUE(IsWebAddress("http://a"));
    EXPECT_TRUE(IsWebAddress("HtTp://a"));
    EXPECT_TRUE(IsWebAddress("https://a"));
    EXPECT_TRUE(IsWebAddress("HTTPS://a"));
    EXPECT_FALSE(IsWebAddress("ftp://a"));
    EXPECT_FALSE(IsWebAddress("http:/a"));
    EXPECT_TRUE(HasDrivePart("/home/a.swf"));
    EXPECT_TRUE(HasDrivePart("c:x.swf"));
    EXPECT_TRUE(HasDrivePart("\\\\server\\x.swf"));
    EXPECT_FALSE(HasDrivePart("sub/a.swf"));
    EXPECT_FALSE(HasDrivePart("\\a.swf"));
    EXPECT_EQ(FolderPart("/a/b/c.swf"), "/a/b/");
    EXPECT_EQ(FolderPart("c.swf"), "");
    EXPECT_EQ(FileNamePart("http://h/x/y.swf"), "y.swf");
}

TEST(SameTextAscii, IgnoresOnlyAsciiCase) {
    EXPECT_TRUE(SameTextAscii("Intro", "iNTRO"));
    EXPECT_FALSE(SameTextAscii(QString::fromUtf8("Été"), QString::fromUtf8("éTÉ")));
    EXPECT_FALSE(SameTextAscii("ab", "abc"));
}

TEST(SplitPlaylistText, LineEndsNulAndCodePages) {
    const std::pair<QByteArray, QStringList> cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
        {QByteArray("a\r\nb\0c\r\n", 9), {"a", "b"}},
        {"caf\xc3\xa9", {QString::fromUtf8("café")}},
        {"caf\xe9 \x80", {QString::fromUtf8("café €")}},
        // A line that is not UTF-8 does not change how its neighbours are read.
        {"\xe9\r\n\xc3\xa9", {QString::fromUtf8("é"), QString::fromUtf8("é")}},
        {"\xef\xbb\xbfintro.swf", {"intro.swf"}},
    };
    for (const auto& [bytes, lines] : cases)
        EXPECT_EQ(SplitPlaylistText(bytes), lines) << bytes.toStdString();
}

TEST(TrimControl, RemovesControlCharactersAndBlanks) {
    EXPECT_EQ(TrimControl(QString("\t\r\n x y \x01")), "x y");
    EXPECT_EQ(TrimControl(QString(" \t ")), "");
    // Non-breaking spaces are text, not blanks.
    EXPECT_EQ(TrimControl(QString::fromUtf8("\u00a0x")), QString::fromUtf8("\u00a0x"));
}

} // namespace
