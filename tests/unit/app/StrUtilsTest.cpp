/*
 * Checks the string and path helpers against tables of inputs. The helpers cover trimming a
 * character set from either or both ends, in-place character replacement, shortening the middle of
 * a string and ASCII-only case-insensitive prefix tests. They also cover switch lookup over a
 * stored parameter list and path cleaning that leaves web addresses alone. The switch tests
 * replace the stored parameters before each lookup, so each result depends only on the list set
 * just before it.
 */
#include "app/StrUtils.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The set holds only the double quote, so every trim case removes quotes and nothing else.
const TCharSet quote{QLatin1Char('"')};

// mode picks the end: 0 left, 1 both, 2 right, and any other value leaves the string as it was.
// maxCount caps removals per end, so mode 1 with maxCount 1 turns ""x"" into "x".
struct TrimCase {
    const char* input;
    int mode;
    int maxCount;
    const char* expected;
};

TEST(TrimChars, TableOfCases) {
    const TrimCase cases[] = {
        {"\"", 1, 1000, ""},                             // a lone quote
        {"\"/home/a b.swf\"", 1, 1000, "/home/a b.swf"}, // a quoted path
        {"\"\"x\"\"", 1, 1, "\"x\""},                    // one at each end only
        {"\"\"x\"\"", 0, 1000, "x\"\""},                 // left end only
        {"\"\"x\"\"", 2, 1000, "\"\"x"},                 // right end only
        {"\"x\"", 3, 1000, "\"x\""},                     // unknown mode: unchanged
        {"\"\"\"\"", 2, 1000, ""},                       // right end eats everything
        {"\"\"\"\"", 1, 2, ""},                          // the two ends meet
        {"", 1, 1000, ""},
        {"abc", 1, 1000, "abc"},
        {"\"x\"", 1, 0, "\"x\""}, // nothing may be removed
    };
    // With four quotes, mode 1 and maxCount 2, each end takes two and the ends meet, leaving an
    // empty string; maxCount 0 removes nothing at all.
    for (const TrimCase& c : cases) {
        EXPECT_EQ(TrimChars(QString::fromUtf8(c.input), quote, c.mode, c.maxCount),
                  QString::fromUtf8(c.expected))
            << c.input << " mode " << c.mode << " max " << c.maxCount;
    }
}

TEST(ReplaceChar, ChangesEveryOccurrenceAndLeavesCopiesAlone) {
    QString s = QStringLiteral("C:\\a\\b");
    // Copying shares the buffer; the check on shared shows that only s gets the forward slashes.
    const QString shared = s;
    ReplaceChar(s, QLatin1Char('\\'), QLatin1Char('/'));
    EXPECT_EQ(s, QStringLiteral("C:/a/b"));
    EXPECT_EQ(shared, QStringLiteral("C:\\a\\b"));
}

TEST(ShortenMiddle, KeepsWithinTheLimit) {
    const QString s45(45, QLatin1Char('x'));
    EXPECT_EQ(ShortenMiddle(s45, 45), s45);
    const QString s46 = QStringLiteral("0123456789012345678901234567890123456789ABCDEF");
    ASSERT_EQ(s46.size(), 46);
    const QString shortened = ShortenMiddle(s46, 45);
    // For 46 characters and a limit of 45, the result is the first 20, three dots and the last 21,
    // which is 44 characters and one under the limit.
    EXPECT_EQ(shortened, s46.left(20) + QStringLiteral("...") + s46.right(21));
    EXPECT_EQ(shortened.size(), 44);
    // A limit too small for any text, even 0, still yields the three dots alone.
    EXPECT_EQ(ShortenMiddle(QStringLiteral("abcdefgh"), 5), QStringLiteral("..."));
    EXPECT_EQ(ShortenMiddle(QStringLiteral("abcdefgh"), 0), QStringLiteral("..."));
}

TEST(StartsText, IgnoresCaseOfAsciiLettersOnly) {
    // The first argument is the prefix and the second the text; an empty prefix matches anything,
    // and a prefix longer than the text never matches.
    EXPECT_TRUE(StartsText(QStringLiteral("HTTP://"), QStringLiteral("http://x")));
    EXPECT_TRUE(StartsText(QString(), QStringLiteral("x")));
    EXPECT_TRUE(StartsText(QString(), QString()));
    EXPECT_FALSE(StartsText(QStringLiteral("abc"), QStringLiteral("ab")));
    // These two letters differ only in case outside ASCII, and that case is not folded.
    EXPECT_FALSE(StartsText(QStringLiteral("\u00e9"), QStringLiteral("\u00c9")));
}

struct SwitchCase {
    QStringList params;
    bool cmdLineS; // FindCmdLineSwitch("s")
    bool prefixC;  // FindSwitchPrefix("c", switch chars)
};

TEST(CommandLineSwitches, TableOfCases) {
    const SwitchCase cases[] = {
        {{QStringLiteral("/c")}, false, true},
        {{QStringLiteral("-C:1234")}, false, true},
        {{QStringLiteral("/config")}, false, true},
        {{QStringLiteral("c")}, false, false},
        {{QStringLiteral("/S1")}, false, false},
        {{QStringLiteral("-S")}, true, false},
        {{QStringLiteral("/s")}, true, false},
        {{QString(), QStringLiteral("file.swf")}, false, false},
        {{QStringLiteral("a.swf"), QStringLiteral("/s"), QStringLiteral("/c:5")}, true, true},
        // Absolute paths are files, not switches.
        {{QStringLiteral("/s/movie.swf"), QStringLiteral("/cartoons/a.swf")}, false, false},
        {{QStringLiteral("/tmp")}, false, false},
    };
    for (const SwitchCase& c : cases) {
        // The parameters are global state, so each case replaces them before both lookups.
        SetCommandLineParams(c.params);
        // The last argument ignores case, so -S matches s only when it is true, as the check after
        // the table shows; /S1 fails because the whole switch must match.
        EXPECT_EQ(FindCmdLineSwitch(QStringLiteral("s"), SwitchChars(), true), c.cmdLineS)
            << c.params.join(QLatin1Char(' ')).toStdString();
        // /config and -C:1234 count because only the start after a switch character must match,
        // but /cartoons/a.swf and /tmp are taken as absolute paths.
        EXPECT_EQ(FindSwitchPrefix(QStringLiteral("c"), SwitchChars()), c.prefixC)
            << c.params.join(QLatin1Char(' ')).toStdString();
    }
    SetCommandLineParams({QStringLiteral("-S")});
    EXPECT_FALSE(FindCmdLineSwitch(QStringLiteral("s"), SwitchChars(), false));
    // Without switch characters any first character introduces the prefix.
    SetCommandLineParams({QStringLiteral("xcfg")});
    EXPECT_TRUE(FindSwitchPrefix(QStringLiteral("c"), TCharSet()));
}

TEST(GetTempDir, EndsWithSeparator) {
    EXPECT_TRUE(GetTempDir().endsWith(QLatin1Char('/')));
}

TEST(AbsoluteCleanPath, FilesBecomeAbsoluteAndCleanAddressesStay) {
    const QString here = QDir::currentPath();
    const struct {
        QString given, expected;
    } cases[] = {
        {"movies/a.swf", here + "/movies/a.swf"},
        {"./movies/../b.swf", here + "/b.swf"},
        {"/m/x/./../a.swf", "/m/a.swf"},
        {"/m//a.swf", "/m/a.swf"},
        {"http://h/a/../b.swf", "http://h/a/../b.swf"},
        {"HTTPS://h/b.swf", "HTTPS://h/b.swf"},
        {"", ""},
    };
    // Relative paths are joined to the current directory and lose their . and .. segments, and
    // double slashes collapse. http and https addresses in any letter case come back untouched, ..
    // included, and an empty path stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(AbsoluteCleanPath(c.given), c.expected) << c.given.toStdString();
}

} // namespace
