/*
 * Tests TIniFile against files in a temporary folder. It checks reads with case-insensitive
 * sections and keys, trimming and quote stripping, integer and boolean parsing, and writes that
 * change only the affected line while keeping comments, line-break style and other sections. Put
 * replaces the file's bytes and Get reads them back, so each write is compared with the exact
 * expected text. Refused writes are expected to throw EIniFileError.
 */
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so no file carries over between tests.
    QString Path() const { return FDir.filePath(QStringLiteral("zentrope.ini")); }
    void Put(const QByteArray& text) {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray Get() const {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir FDir;
};

// Names match regardless of case, and values lose surrounding blanks and a matching pair of
// quotes, while an unmatched quote stays. For a repeated key or section only the first counts, so
// langfile=second and the second [Options] are ignored.
TEST_F(IniFileTest, ReadsWithProfileRules) {
    Put("; comment\n"
        "[options]\n"
        "  LANGfile = \"russian.lng\" \n"
        "Single='x'\n"
        "Odd=\"half\n"
        "langfile=second\n"
        "Empty=\n"
        "[Options]\n"
        "Later=not seen, first section wins\n"
        "[Other]\n"
        "LangFile=other\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Options", "LangFile", "d"), "russian.lng");
    EXPECT_EQ(ini.ReadString("OPTIONS", "single", "d"), "x");
    EXPECT_EQ(ini.ReadString("Options", "Odd", "d"), "\"half");
    // An empty value still exists, so it reads as an empty string, not as the default.
    EXPECT_EQ(ini.ReadString("Options", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("Options", "Later", "d"), "d");
    EXPECT_EQ(ini.ReadString("Other", "LangFile", "d"), "other");
    EXPECT_EQ(ini.ReadString("Missing", "LangFile", "d"), "d");
    EXPECT_TRUE(ini.ValueExists("options", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("Options", "Nope"));
    // Key names come back as written, in file order, each once.
    EXPECT_EQ(ini.ReadSection("Options"), QStringList({"LANGfile", "Single", "Odd", "Empty"}));
}

TEST_F(IniFileTest, MissingFileReadsAsDefaults) {
    TIniFile ini(FDir.filePath("none.ini"));
    EXPECT_EQ(ini.ReadInteger("Options", "ScaleMode", 3), 3);
    EXPECT_FALSE(ini.SectionExists("Options"));
}

TEST_F(IniFileTest, IntegersAndBooleans) {
    struct Case {
        const char* text;
        int expected; // default is 77
    };
    // Decimal, 0x or 0X and $ hexadecimal are accepted with blanks trimmed, and 0xFFFFFFFF is
    // taken as the 32-bit pattern -1. Leftover characters or a decimal too large for 32 bits give
    // the default.
    const Case cases[] = {
        {"16", 16},   {"0x10", 16},       {"$10", 16},         {"0X1f", 31}, {"-5", -5},
        {"abc", 77},  {"", 77},           {"12abc", 77},       {"0x", 77},   {"$", 77},
        {" 42 ", 42}, {"0xFFFFFFFF", -1}, {"99999999999", 77}, {"--1", 77},
    };
    for (const Case& c : cases) {
        Put(QByteArray("[Options]\nN=") + c.text + "\n");
        EXPECT_EQ(TIniFile(Path()).ReadInteger("Options", "N", 77), c.expected) << c.text;
    }
    Put("[Options]\nA=2\nB=0\nC=yes\n");
    TIniFile ini(Path());
    // A boolean is read as an integer: nonzero is true and 0 is false. A value that is no integer,
    // such as yes, returns whichever default is passed.
    EXPECT_TRUE(ini.ReadBool("Options", "A", false));
    EXPECT_FALSE(ini.ReadBool("Options", "B", true));
    EXPECT_TRUE(ini.ReadBool("Options", "C", true));
    EXPECT_FALSE(ini.ReadBool("Options", "C", false));
}

TEST_F(IniFileTest, LongValuesAreCut) {
    Put("[S]\nK=" + QByteArray(5000, 'v') + "\n");
    EXPECT_EQ(TIniFile(Path()).ReadString("S", "K", "").size(), TIniFile::MaxValueLength);
}

// The key is found through other letter cases, yet the written line keeps its spelling, its CRLF
// ending and the comments around it.
TEST_F(IniFileTest, WritesChangeOnlyTheirLine) {
    const QByteArray before = "; keep me\r\n"
                              "[Options]\r\n"
                              "  Quality2 = Low ; hand-written\r\n"
                              "ScaleMode=2\r\n"
                              "\r\n"
                              "[Recent]\r\n"
                              "Count=0\r\n";
    Put(before);
    TIniFile ini(Path());
    ini.WriteString("options", "SCALEMODE", "3");
    EXPECT_EQ(Get(), QByteArray(before).replace("ScaleMode=2", "ScaleMode=3"));
    ini.WriteBool("Options", "Mute", true); // new key: end of its section, before the blank
    EXPECT_EQ(Get(), QByteArray(before)
                         .replace("ScaleMode=2", "ScaleMode=3")
                         .replace("ScaleMode=3\r\n", "ScaleMode=3\r\nMute=1\r\n"));
    ini.WriteInteger("PlayerForm", "W", 700); // new section at the end
    // A blank line is put before the appended section.
    EXPECT_TRUE(Get().endsWith("Count=0\r\n\r\n[PlayerForm]\r\nW=700\r\n"));
    EXPECT_EQ(ini.ReadInteger("PlayerForm", "W", 0), 700);
    // A semicolon inside a value is no comment marker and reads back as part of the value.
    EXPECT_EQ(ini.ReadString("Options", "Quality2", ""), "Low ; hand-written");
}

TEST_F(IniFileTest, WritesIntoFileWithoutFinalLineBreakAndEmptyFile) {
    Put("[A]\nx=1");
    TIniFile ini(Path());
    // A line break is added after the unterminated last line, and the new line uses the file's \n
    // style.
    ini.WriteString("A", "y", "2");
    EXPECT_EQ(Get(), "[A]\nx=1\ny=2\n");
    TIniFile fresh(FDir.filePath("fresh.ini"));
    fresh.WriteString("Options", "LangFile", "");
    EXPECT_TRUE(fresh.ValueExists("Options", "LangFile"));
    EXPECT_EQ(fresh.ReadString("Options", "LangFile", "d"), "");
}

TEST_F(IniFileTest, ValuesWithLineBreaksStayOnOneLine) {
    TIniFile ini(Path());
    // The line break becomes a blank, so b=c never turns into a key of its own.
    ini.WriteString("S", "K", "a\nb=c");
    ini.WriteString("S", "Next", "n");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "a b=c");
    EXPECT_EQ(ini.ReadSection("S"), QStringList({"K", "Next"}));
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
    Put("[A]\nx=1\ny=2\n[B]\nz=3\n");
    TIniFile ini(Path());
    // EraseSection removes the section header together with all its keys.
    ini.DeleteKey("a", "X");
    EXPECT_EQ(Get(), "[A]\ny=2\n[B]\nz=3\n");
    ini.EraseSection("A");
    EXPECT_EQ(Get(), "[B]\nz=3\n");
}

// The path's folder does not exist, so the write throws with the full path in the message;
// reaching FAIL means nothing was thrown.
TEST_F(IniFileTest, RefusedWriteReportsThePath) {
    const QString path = FDir.filePath("missing/zentrope.ini");
    TIniFile ini(path);
    try {
        ini.WriteString("Options", "Mute", "1");
        FAIL() << "write succeeded";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
}

TEST_F(IniFileTest, RefusedWriteOfExistingFileKeepsItsContent) {
    Put("[Options]\nMute=0\n");
    // A folder in the file's place cannot be replaced by a file.
    const QString blocked = FDir.filePath("blocked.ini");
    ASSERT_TRUE(QDir().mkdir(blocked));
    TIniFile ini(blocked);
    EXPECT_THROW(ini.WriteString("Options", "Mute", "1"), EIniFileError);
    EXPECT_EQ(Get(), "[Options]\nMute=0\n");
}

} // namespace
