/*
 * Tests the language-file layer: reading a charset from a language file, decoding its bytes
 * through that charset, matching a locale to a file, loading one file, listing the files and
 * saving a choice to the settings file. LoadLanguageFrom keeps its reader and charset as shared
 * state, which LanguageReader and LanguageCharset return. A test that leaves a language loaded
 * would change what later tests see, so the LoadLanguageTest fixture unloads after each test.
 * Files go into temporary folders through the support helpers. Each folder argument is passed with
 * the trailing slash that Folder adds.
 */
#include "i18n/LoadLang.h"

#include "LangTestSupport.h"
#include "app/AppState.h"
#include "app/IniFile.h"
#include "i18n/LangCharset.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

// "Русский" in Windows-1251.
const QByteArray Russian1251("\xD0\xF3\xF1\xF1\xEA\xE8\xE9");

TEST(LangCharset, Names) {
    const struct {
        const char* name;
        int expected; // -1: not in the table
    } cases[] = {
        {"russian", 204}, {"RUSSIAN", 204}, {"EastEurope", 238},  {"GREEK", 161},
        {"ansi", 0},      {"OEM", 255},     {"CHINESEBIG5", 136}, {"RUSSIAN_CHARSET", -1},
        {"KLINGON", -1},  {"", -1},
    };
    for (const auto& c : cases) {
        // Preset to -1 so the second check also proves that a failed lookup leaves the output
        // unwritten.
        int charset = -1;
        // Names match in any letter case. A name with the suffix and the empty name both fail like
        // an unknown name.
        EXPECT_EQ(CharsetFromName(QString::fromUtf8(c.name), charset), c.expected >= 0) << c.name;
        EXPECT_EQ(charset, c.expected) << c.name;
    }
}

// ReadLanguageCharset looks only at the LANG section, whatever its letter case. It returns the
// fallback argument, here -1, when neither key gives a value. A numeric CODEPAGE replaces whatever
// CHARSET gave. A code page such as 1251 is returned as it stands, not reduced to one byte.
TEST(LangCharset, ReadFromLangSection) {
    const struct {
        const char* lang;
        int expected;
    } cases[] = {
        {"[LANG]\nCHARSET=russian\n", 204},
        {"[Lang]\nCHARSET=RUSSIAN\nCODEPAGE=238\n", 238}, // the number overrides the name
        {"[lang]\nCHARSET=GREEK\nCODEPAGE=abc\n", 161},   // not a number: the name stays
        {"[LANG]\nCODEPAGE=1251\n", 1251},
        {"[LANG]\nCHARSET=KLINGON\n", -1},
        {"[LANG]\nCode=ru\n", -1},
        {"[Other]\nCHARSET=RUSSIAN\n", -1},
    };
    for (const auto& c : cases) {
        // The reader takes its text from the given bytes; the name only labels it.
        const TS4IniFile reader(QStringLiteral("x.lng"), QByteArray(c.lang));
        EXPECT_EQ(ReadLanguageCharset(reader, -1), c.expected) << c.lang;
    }
    // Fonts take the low 8 bits only.
    EXPECT_EQ(FontCharset(1251), 227);
    // 1251 is 0x4E3, so its low byte 0xE3 gives the 227 above. 204 already fits in one byte and
    // comes back unchanged.
    EXPECT_EQ(FontCharset(204), 204);
}

// A case passes only when the text is read through the code page tied to the charset. Undefined
// bytes and an incomplete double-byte sequence both become U+FFFD. A charset value above one byte
// is cut to its low byte, so 1251 + 0x10000 behaves like 227 and gets the same default reading as
// -1.
TEST(LangCharset, DecodesFromTheCodePage) {
    const struct {
        QByteArray bytes;
        int charset;
        QString expected;
    } cases[] = {
        {Russian1251, 204, QStringLiteral("Русский")},
        {Russian1251, -1, QStringLiteral("Ðóññêèé")}, // Windows-1252 by default
        {QStringLiteral("Русский").toUtf8(), 204, QStringLiteral("Русский")}, // UTF-8 first
        {"\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC", 161, QStringLiteral("Ελληνικά")},
        {"\xB9\xEA", 238, QStringLiteral("ąę")},
        {"\xFD", 162, QStringLiteral("ı")},
        {"\xE0", 177, QStringLiteral("א")},
        {"\xE0\xFF\xE1", 177, QStringLiteral("א\uFFFDב")}, // 0xFF has no character
        {"\xC7", 178, QStringLiteral("ا")},
        {"\xE0", 186, QStringLiteral("ą")},
        {"\xA1", 222, QStringLiteral("ก")},
        {"\x93\xFA\x96\x7B\x8C\xEA", 128, QStringLiteral("日本語")},
        {"\xC7\xD1", 129, QStringLiteral("한")},
        {"\xD6\xD0\xCE\xC4", 134, QStringLiteral("中文")},
        {"\xA4\xA4\xA4\xE5", 136, QStringLiteral("中文")},
        {"\xF0", 1251 + 0x10000, QStringLiteral("ð")}, // low byte 227: no code page
        {"ab\x93", 128, QStringLiteral("ab\uFFFD")},   // a cut-off pair
    };
    // The charset is printed on failure because several cases share the same bytes.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeLanguageText(c.bytes, c.charset), c.expected) << c.charset;
}

// The three-letter name depends on the country as well as the language: de_AT gives DEA but de_DE
// gives DEU. ru_UA still gives RUS, and a script part is understood, as sr_Latn_RS gives SRL. The
// C locale and languages outside the table give an empty string.
TEST(LangLocale, AbbreviatedNames) {
    const struct {
        const char* locale;
        const char* abbrev;
    } cases[] = {
        {"en_US", "ENU"}, {"en_GB", "ENG"},      {"ru_RU", "RUS"}, {"de_DE", "DEU"},
        {"de_AT", "DEA"}, {"fr_FR", "FRA"},      {"fr_CA", "FRC"}, {"es_ES", "ESN"},
        {"es_MX", "ESM"}, {"it_IT", "ITA"},      {"pt_BR", "PTB"}, {"pt_PT", "PTG"},
        {"pl_PL", "PLK"}, {"cs_CZ", "CSY"},      {"uk_UA", "UKR"}, {"nl_NL", "NLD"},
        {"sv_SE", "SVE"}, {"tr_TR", "TRK"},      {"hu_HU", "HUN"}, {"el_GR", "ELL"},
        {"ja_JP", "JPN"}, {"ko_KR", "KOR"},      {"zh_CN", "CHS"}, {"zh_TW", "CHT"},
        {"ru_UA", "RUS"}, {"sr_Latn_RS", "SRL"}, {"C", ""},        {"sw_KE", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbbreviatedLanguageName(QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.abbrev))
            << c.locale;
}

// A file matches when its Code equals, in any letter case, the locale's two-letter language or its
// abbreviated name. So ru and rus both match ru_RU, but russian does not. A missing or empty Code
// gives no match. So do an English locale and the C locale.
TEST(LangLocale, FindLanguageForLocale) {
    const struct {
        const char* code; // Code of the one file in the folder; null: no Code key
        const char* locale;
        bool found;
    } cases[] = {
        {"ru", "ru_RU", true},     {"rus", "ru_RU", true},
        {"RU", "ru_RU", true},     {"russian", "ru_RU", false}, // longer than the abbreviated name
        {nullptr, "ru_RU", false}, {"", "ru_RU", false},
        {"en", "en_GB", false}, // English needs no file
        {"de", "de_AT", true},     {"de", "ru_RU", false},
        {"ru", "C", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QByteArray text("[Lang]\nName=Test\n");
        // The blanks around the equals sign must be dropped when the file is read, or "ru" would
        // not match.
        if (c.code)
            text += QByteArray("Code = ") + c.code + "\n"; // read as the settings file reads
        WriteFile(dir, QStringLiteral("lang.lng"), text);
        // other.txt carries matching codes but must be skipped for its extension. If it were read,
        // the ru_RU and de_AT cases that expect no match would return it.
        WriteFile(dir, QStringLiteral("other.txt"), "[Lang]\nCode=ru\nCode=de\n");
        EXPECT_EQ(FindLanguageForLocale(Folder(dir), QLocale(QString::fromLatin1(c.locale))),
                  c.found ? QStringLiteral("lang.lng") : QString())
            << (c.code ? c.code : "(none)") << " " << c.locale;
    }

    // Of two matching files the one the file system lists first wins.
    QTemporaryDir dir;
    // All four files match ru. The expected winner is the first name that a QDirIterator with the
    // same filter yields, so the check holds whatever order the file system uses.
    for (const char* name : {"a.lng", "b.lng", "c.lng", "d.lng"})
        WriteFile(dir, QString::fromLatin1(name), "[Lang]\nCode=ru\n");
    QDirIterator it(dir.path(), {QStringLiteral("*.lng")}, QDir::Files);
    // The comma expression moves the iterator to its first entry before fileName is read.
    EXPECT_EQ(FindLanguageForLocale(Folder(dir), QLocale(QStringLiteral("ru_RU"))),
              (it.next(), it.fileName()));
}

class LoadLanguageTest : public ::testing::Test {
protected:
    // Unloading returns the shared reader to null and the charset to -1; the next test's first
    // checks rely on that state.
    void TearDown() override { UnloadLanguage(); }
    QTemporaryDir dir;
};

// The file has CRLF line ends and Windows-1251 text, and it is asked for with a different letter
// case than its name on disk. Its entries must come back decoded through the charset named by
// CHARSET.
TEST_F(LoadLanguageTest, LoadsTheFileInItsCharset) {
    WriteFile(dir, QStringLiteral("russian.lng"),
              "[Lang]\r\nCode=ru\r\nName=" + Russian1251 +
                  "\r\nCHARSET=RUSSIAN\r\n"
                  "[PlayerForm]\r\nFileMI.Caption=&" +
                  Russian1251 + "\r\n");
    // Letter case of the name does not matter; a second load changes nothing.
    ASSERT_TRUE(LoadLanguageFrom(Folder(dir), QStringLiteral("Russian.LNG")));
    const TS4IniFile* reader = LanguageReader();
    ASSERT_NE(reader, nullptr);
    // 204 is the number CharsetFromName gives for RUSSIAN.
    EXPECT_EQ(LanguageCharset(), 204);
    EXPECT_EQ(reader->ReadEntry(QStringLiteral("PlayerForm"), QStringLiteral("FileMI.Caption"), {}),
              QStringLiteral("&Русский"));
    WriteFile(dir, QStringLiteral("other.lng"), "[LANG]\nCHARSET=GREEK\n");
    // The second load fails while a language is in force. The same reader object and its charset
    // stay in place.
    EXPECT_FALSE(LoadLanguageFrom(Folder(dir), QStringLiteral("other.lng")));
    EXPECT_EQ(LanguageReader(), reader);
    EXPECT_EQ(LanguageCharset(), 204);
}

// Each name must fail and leave no reader and charset -1. The names are empty, missing, a folder
// with the .lng extension, one byte over TS4IniFile::MaxFileSize, and two paths out of the
// language folder: one relative with .. and one absolute.
TEST_F(LoadLanguageTest, EnglishStaysWhenNothingCanBeLoaded) {
    // Created in the same temporary location as dir, so it can be reached from dir with a ../
    // path.
    QTemporaryDir outside;
    WriteFile(outside, QStringLiteral("evil.lng"), "[PlayerForm]\n");
    QDir(dir.path()).mkdir(QStringLiteral("folder.lng"));
    const QString big = WriteFile(dir, QStringLiteral("big.lng"), "[A]\n");
    // Grows the file to one byte past the size limit without writing any content.
    QFile(big).resize(TS4IniFile::MaxFileSize + 1);
    const QString names[] = {
        QString(),
        QStringLiteral("missing.lng"),
        QStringLiteral("folder.lng"),
        QStringLiteral("big.lng"),
        QStringLiteral("../") + QDir(outside.path()).dirName() + QStringLiteral("/evil.lng"),
        outside.path() + QStringLiteral("/evil.lng"),
    };
    for (const QString& name : names) {
        EXPECT_FALSE(LoadLanguageFrom(Folder(dir), name)) << name.toStdString();
        EXPECT_EQ(LanguageReader(), nullptr);
        EXPECT_EQ(LanguageCharset(), -1);
    }
}

// Each damaged file must still load, and reading a section from it must return normally. The files
// are pseudo-random bytes, a UTF-8 byte order mark before the first header, an unclosed quote with
// no final line end, a CODEPAGE number too large for an int, and an empty file.
TEST_F(LoadLanguageTest, DamagedFilesLoadWithoutHarm) {
    QByteArray garbage;
    // 131 is odd, so it shares no factor with 256. (i*131+7)%256 therefore covers all 256 byte
    // values in each run of 256, eight times over 2048 bytes.
    for (int i = 0; i < 2048; ++i)
        garbage.append(static_cast<char>((i * 131 + 7) % 256));
    const QByteArray files[] = {
        garbage,
        "\xEF\xBB\xBF[LANG]\nCHARSET=RUSSIAN\n[PlayerForm]\nOpenCmd.Caption=X\n",
        "[LANG]\nCHARSET=RUSSIAN\n[PlayerForm]\nOpenCmd.Caption=\"\xCE\xF2\xEA",
        "[LANG]\nCODEPAGE=99999999999999\nCHARSET=SHIFTJIS\n[PlayerForm]\nX=\x93",
        "",
    };
    for (const QByteArray& bytes : files) {
        WriteFile(dir, QStringLiteral("damaged.lng"), bytes);
        EXPECT_TRUE(LoadLanguageFrom(Folder(dir), QStringLiteral("damaged.lng")));
        ASSERT_NE(LanguageReader(), nullptr);
        QStringList lines{QStringLiteral("A=1")};
        // The lines read are not checked; the call only has to survive damaged input.
        LanguageReader()->ReadSectionLines(QStringLiteral("PlayerForm"), lines);
        // Needed inside the loop because LoadLanguageFrom fails while a language is already
        // loaded.
        UnloadLanguage();
    }
}

// The executable's folder is given. A Language folder beside it is found, or else the installed
// language folder under its parent's share directory. Each is returned with a trailing slash, and
// an empty string comes back when neither exists.
TEST(LangFolder, BesideTheExecutableOrInstalled) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("bin/Language"));
    QDir(root.path()).mkpath(QStringLiteral("opt/bin"));
    QDir(root.path()).mkpath(QStringLiteral("opt/share/zentrope/language"));
    QDir(root.path()).mkpath(QStringLiteral("none/bin"));
    EXPECT_EQ(LanguageFolderOf(root.path() + QStringLiteral("/bin")),
              root.path() + QStringLiteral("/bin/Language/"));
    EXPECT_EQ(LanguageFolderOf(root.path() + QStringLiteral("/opt/bin")),
              root.path() + QStringLiteral("/opt/share/zentrope/language/"));
    EXPECT_EQ(LanguageFolderOf(root.path() + QStringLiteral("/none/bin")), QString());
}

TEST(LangList, SortedWithTheBuiltInEntry) {
    QTemporaryDir dir;
    WriteFile(dir, QStringLiteral("ru.lng"),
              "[Lang]\nName=" + Russian1251 + "\nAuthor=" + Russian1251 + "\nCHARSET=RUSSIAN\n");
    WriteFile(dir, QStringLiteral("de.lng"),
              "[Lang]\nCode=de\nName = Deutsch \nAuthor=\"Hans M\xC3\xBCller\"\nVersion=1.5\n"
              "Description=Deutsche \xC3\x9C"
              "bersetzung\n");
    WriteFile(dir, QStringLiteral("fr.lng"),
              "[lang]\nName=Fran\xE7"
              "ais\n"); // Windows-1252
    WriteFile(dir, QStringLiteral("zz.lng"), "[PlayerForm]\nName=Not the language\n");
    WriteFile(dir, QStringLiteral("notes.txt"), "[Lang]\nName=Notes\n");

    const std::vector<TLanguageEntry> list = ListLanguages(Folder(dir));
    QStringList captions;
    for (const TLanguageEntry& e : list)
        captions << e.Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English (default)"),
                                     QStringLiteral("Français"), QStringLiteral("zz.lng"),
                                     QStringLiteral("Русский")}));

    // Index 1 follows from the sort: "English (default)" falls between "Deutsch" and "Français".
    const TLanguageEntry& builtIn = list[1];
    EXPECT_EQ(builtIn.FileName, QString());
    EXPECT_EQ(builtIn.File, QStringLiteral("(no file)"));
    EXPECT_EQ(builtIn.Author, QStringLiteral("Quorvel"));
    EXPECT_EQ(builtIn.Version, QStringLiteral("1.5"));
    EXPECT_EQ(builtIn.Description, QStringLiteral("This language contained directly in the "
                                                  "Zentrope executable, no file used"));
    EXPECT_EQ(list[0].File, QStringLiteral("de.lng"));
    EXPECT_EQ(list[0].Author, QStringLiteral("Hans Müller"));
    EXPECT_EQ(list[0].Version, QStringLiteral("1.5"));
    EXPECT_EQ(list[0].Description, QStringLiteral("Deutsche Übersetzung"));
    // Index 3 is zz.lng, whose file has no LANG section.
    EXPECT_EQ(list[3].Author, QStringLiteral("??"));
    EXPECT_EQ(list[3].Version, QStringLiteral("??"));
    EXPECT_EQ(list[3].Description, QStringLiteral("??"));
    EXPECT_EQ(list[4].Author, QStringLiteral("Русский"));

    // An empty name means the built-in entry. Other names match in any letter case, and a name not
    // in the list gives -1.
    EXPECT_EQ(CurrentLanguageIndex(list, QString()), 1);
    EXPECT_EQ(CurrentLanguageIndex(list, QStringLiteral("RU.lng")), 4);
    EXPECT_EQ(CurrentLanguageIndex(list, QStringLiteral("gone.lng")), -1);
    // With no folder, only the built-in entry is listed.
    EXPECT_EQ(ListLanguages(QString()).size(), 1u);
}

// A choice equal to the current LangFile, letter case included, returns false and writes nothing.
// Any other choice becomes AppState's LangFile, is written under Options/LangFile and returns
// true. Removing the settings file before each case lets the checks see whether this call wrote
// it.
TEST(LangList, ApplyingAChoice) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("zentrope.ini"));
    TIniFile ini(path);
    const struct {
        const char* current;
        const char* choice;
        bool changed;
    } cases[] = {
        {"russian.lng", "russian.lng", false}, // the language in force: nothing written
        {"russian.lng", "Russian.lng", true},  // letter case counts
        {"russian.lng", "", true},
        {"", "german.lng", true},
        {"", "", false},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        AppState().LangFile = QString::fromUtf8(c.current);
        EXPECT_EQ(ApplyLanguageChoice(ini, QString::fromUtf8(c.choice)), c.changed) << c.choice;
        EXPECT_EQ(AppState().LangFile, QString::fromUtf8(c.choice));
        EXPECT_EQ(ini.ValueExists(QStringLiteral("Options"), QStringLiteral("LangFile")),
                  c.changed);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("LangFile"), {}),
                  c.changed ? QString::fromUtf8(c.choice) : QString());
    }

    // A settings file that cannot be written keeps the previous choice.
    const QString blocker = WriteFile(dir, QStringLiteral("file"), "x");
    // The path runs through a plain file as if it were a folder, so the settings cannot be
    // written.
    TIniFile unwritable(blocker + QStringLiteral("/zentrope.ini"));
    AppState().LangFile = QStringLiteral("russian.lng");
    EXPECT_THROW(ApplyLanguageChoice(unwritable, QStringLiteral("german.lng")), EIniFileError);
    EXPECT_EQ(AppState().LangFile, QStringLiteral("russian.lng"));
    // Cleared so the shared state does not carry into later tests.
    AppState().LangFile.clear();
}

} // namespace
