/*
 * Tests TS4IniFile, the reader for language files. ReadEntry looks up a value by section and key,
 * ignoring letter case. ReadSectionLines collects a section's quoted message lines, and
 * GetSectionLink reads a section's "@" link. Most files are built from bytes in memory through the
 * two-argument constructor. The path constructor is tested on disk, where a missing, folder or
 * oversized file must raise ELangFileError.
 */
#include "i18n/LangFile.h"

#include "LangTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Mixes CRLF, LF and CR-only line ends. It also holds one key written twice in different case, a
// blank before "=", quoted and indented values, a header with text after "]", and the same section
// twice in different case.
const char* const SampleFile = "[PlayerForm]\r\n"
                               "Caption=Open\r\n"
                               "CAPTION=Other\r\n"
                               "Spaced = Open\r\n"
                               "Quoted=\"Hello\"\r\n"
                               "QuotedBlank=\"Hello\"  \r\n"
                               "   \tIndented=Yes\r\n"
                               "Empty=\r\n"
                               "Single=\"\r\n"
                               "Eq=a=b\r\n"
                               "; Commented=1\r\n"
                               "\r\n"
                               "AfterBlank=Found\r\n"
                               "[Commented] note\n"
                               "Inside=1\n"
                               "[Next]\r"
                               "Inside=2\r"
                               "[PLAYERFORM]\n"
                               "Second=Ignored\n";

struct EntryCase {
    const char* section;
    const char* key;
    // "<def>" is the default passed to ReadEntry, so expecting it means no entry matched.
    const char* expected;
};

TEST(LangFile, ReadEntry) {
    const TS4IniFile ini(QStringLiteral("sample.lng"), QByteArray(SampleFile));
    // A key is everything before "=", so "Spaced " with its blank matches and keeps the blank
    // after "=". Quotes are stripped only as an enclosing pair: QuotedBlank ends in blanks and
    // stays whole, while a lone quote reads as empty.
    const EntryCase cases[] = {
        {"PlayerForm", "caption", "Open"}, // first match, any case
        {"playerform", "Caption", "Open"}, // section names ignore case
        {"PlayerForm", "Spaced", "<def>"}, // nothing may stand before "="
        {"PlayerForm", "Spaced ", " Open"},
        {"PlayerForm", "Quoted", "Hello"},            // enclosing quotes removed
        {"PlayerForm", "QuotedBlank", "\"Hello\"  "}, // last character is a blank
        {"PlayerForm", "Indented", "Yes"},            // leading blanks removed on reading
        {"PlayerForm", "Empty", ""},                  // an empty value is a value
        {"PlayerForm", "Single", ""},
        {"PlayerForm", "Eq", "a=b"},
        {"PlayerForm", "; Commented", "1"},    // no comment syntax
        {"PlayerForm", "AfterBlank", "Found"}, // blank lines do not end a section
        {"PlayerForm", "Inside", "<def>"},     // the next header ends it
        {"PlayerForm", "Second", "<def>"},     // of two headers the first counts
        {"PlayerForm", "Missing", "<def>"},
        {"Commented", "Inside", "<def>"}, // text after "]" is part of the name
        {"Next", "Inside", "2"},          // lines may end with CR alone
        {"Absent", "Caption", "<def>"},
    };
    for (const EntryCase& c : cases) {
        EXPECT_EQ(ini.ReadEntry(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                QStringLiteral("<def>")),
                  QString::fromUtf8(c.expected))
            << c.section << " / " << c.key;
    }
}

TEST(LangFile, ReadSectionLines) {
    // Only lines whose value starts with a quote count. That opening quote is removed, along with
    // a closing one if present. Plain has no quote and is skipped, as is the blank line; Link
    // loses only its outermost two quotes.
    const TS4IniFile ini(QStringLiteral("messages.lng"),
                         "[PlayerForm]\n"
                         "PlayingState=\"Spielt\"\n"
                         "CantOpen=\"Datei \"%s\" kann nicht ge\xC3\xB6"
                         "ffnet werden.\"\n"
                         "Plain=Text ohne Anf\xC3\xBChrungszeichen\n"
                         "   \n"
                         "Empty=\"\"\n"
                         "Lone=\"\n"
                         "Half=\"open\n"
                         "Link=\"a\" =\"b\"\n"
                         "[NoMessages]\n"
                         "Caption=Open\n"
                         "[Other]\n"
                         "Later=\"x\"\n");
    // The list starts non-empty to show that a found section replaces its contents rather than
    // appending.
    QStringList lines{QStringLiteral("old")};
    ini.ReadSectionLines(QStringLiteral("playerform"), lines);
    const QStringList expected{
        QStringLiteral("PlayingState=Spielt"),
        QStringLiteral("CantOpen=Datei \"%s\" kann nicht ge\u00f6ffnet werden."),
        QStringLiteral("Empty="),
        QStringLiteral("Lone="),
        QStringLiteral("Half=open"),
        QStringLiteral("Link=a\" =\"b"),
    };
    EXPECT_EQ(lines, expected);

    // The section exists but has no quoted lines, so the list is emptied.
    ini.ReadSectionLines(QStringLiteral("NoMessages"), lines);
    EXPECT_TRUE(lines.isEmpty());

    lines = QStringList{QStringLiteral("kept")};
    // An absent section leaves the list as it was.
    ini.ReadSectionLines(QStringLiteral("Absent"), lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
}

TEST(LangFile, GetSectionLink) {
    // A link counts only as the section's first line with a non-empty name. Later has it second
    // and Short has it empty. Leading blanks before "@" are allowed, and the name keeps its own
    // blanks.
    const TS4IniFile ini(QStringLiteral("links.lng"), "[AboutForm]\n@=PlayerForm\nX=1\n"
                                                      "[Short]\n@=\n"
                                                      "[Later]\nX=1\n@=PlayerForm\n"
                                                      "[Padded]\n  @= Player Form \n"
                                                      "[Last]\n");
    const struct {
        const char* section;
        bool linked;
        const char* name;
    } cases[] = {
        {"aboutform", true, "PlayerForm"}, {"Short", false, ""}, {"Later", false, ""},
        {"Padded", true, " Player Form "}, {"Last", false, ""},  {"Absent", false, ""},
    };
    for (const auto& c : cases) {
        QString name;
        EXPECT_EQ(ini.GetSectionLink(QString::fromUtf8(c.section), name), c.linked) << c.section;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.section;
    }
}

TEST(LangFile, DamagedBytes) {
    // A byte-order mark is not recognised: the first header is lost.
    const TS4IniFile bom(QStringLiteral("bom.lng"),
                         "\xEF\xBB\xBF[Lang]\nCode=ru\n[PlayerForm]\nX=1\n");
    EXPECT_EQ(bom.ReadEntry(QStringLiteral("Lang"), QStringLiteral("Code"), {}), QString());
    // The second header reads normally, so only the first section is affected.
    EXPECT_EQ(bom.ReadEntry(QStringLiteral("PlayerForm"), QStringLiteral("X"), {}), "1");

    // A NUL byte ends the file.
    const TS4IniFile nul(QStringLiteral("nul.lng"), QByteArray("[A]\nK=1\0\n[B]\nK=2\n", 17));
    EXPECT_EQ(nul.ReadEntry(QStringLiteral("A"), QStringLiteral("K"), {}), "1");
    EXPECT_EQ(nul.ReadEntry(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("-")), "-");

    // A truncated last line and stray bytes are read as far as they go.
    const TS4IniFile cut(QStringLiteral("cut.lng"), "[A]\nK=\"\xD0\x9E\xD1");
    // The header and the cut line make two lines. With no closing quote, ReadEntry keeps the
    // opening one.
    EXPECT_EQ(cut.Lines().size(), 2);
    EXPECT_TRUE(cut.ReadEntry(QStringLiteral("A"), QStringLiteral("K"), {}).startsWith('"'));

    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919 + 13) % 251 + 1));
    const TS4IniFile noise(QStringLiteral("noise.lng"), garbage);
    QStringList lines;
    // The list starts empty and must stay empty, and reading the noise must not fail.
    noise.ReadSectionLines(QStringLiteral("PlayerForm"), lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(LangFile, UnreadableFileRaises) {
    // Each unusable path below must raise ELangFileError in the constructor.
    QTemporaryDir dir;
    EXPECT_THROW(TS4IniFile(QDir(dir.path()).filePath(QStringLiteral("missing.lng"))),
                 ELangFileError);
    EXPECT_THROW(TS4IniFile{dir.path()}, ELangFileError); // a folder

    const QString big = WriteFile(dir, QStringLiteral("big.lng"), "[A]\n");
    // resize pads the file to one byte over the limit.
    QFile(big).resize(TS4IniFile::MaxFileSize + 1);
    EXPECT_THROW(TS4IniFile{big}, ELangFileError);

    // An ordinary file read from disk succeeds.
    const QString ok = WriteFile(dir, QStringLiteral("ok.lng"), "[A]\nK=V\n");
    EXPECT_EQ(TS4IniFile(ok).ReadEntry(QStringLiteral("A"), QStringLiteral("K"), {}), "V");
}

} // namespace
