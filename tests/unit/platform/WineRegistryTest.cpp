/*
 * Checks percent-reference expansion with an injected lookup, then registry reading, environment
 * expansion and path mapping over a prefix built in a fresh temporary folder for each test. SetUp
 * writes a user and a system registry text through MakeWinePrefix, and every fixture test opens
 * TWineRegistry on that folder. Every value asserted below therefore comes from those two texts
 * alone.
 */
#include "platform/WineRegistry.h"
#include "platform/Environment.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/WinePrefix.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ExpandReferences, WindowsRules) {
    // The lookup separates an undefined name (nullopt, which is kept as written) from a defined
    // but empty one (empty text, which is removed). The "[%EMPTY%]" case relies on that
    // difference.
    const auto lookup = [](const QString& name) -> std::optional<QString> {
        if (name == "HOME")
            return QString("/home/me");
        if (name == "EMPTY")
            return QString();
        return std::nullopt;
    };
    // "%NOPE%HOME%" stays whole because, once "%NOPE%" fails, scanning resumes after its closing
    // percent, so "HOME%" never forms a reference. "%%" has an empty name and "$HOME" uses another
    // syntax, so neither is expanded.
    const std::pair<const char*, const char*> cases[] = {
        {"%HOME%\\x", "/home/me\\x"},
        {"a%HOME%b%HOME%c", "a/home/meb/home/mec"},
        {"%NOPE%\\x", "%NOPE%\\x"},     // undefined stays as written
        {"%NOPE%HOME%", "%NOPE%HOME%"}, // scanning goes on after the reference
        {"100% sure", "100% sure"},     // a lone "%"
        {"%%", "%%"},
        {"[%EMPTY%]", "[]"},
        {"$HOME", "$HOME"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ExpandReferences(in, lookup), QString(out)) << in;
}

class WineRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each "\\\\" in the literal puts two backslashes in the file, which the registry text
        // reads as one backslash in a key or value. The "Software\\Other" key holds a second
        // "Cache" so that a read from the wrong key would show. The hex(2) value continues onto
        // the next line after a trailing backslash.
        const QByteArray user =
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell "
            "Folders] 1700000000\n"
            "#time=1d9e3\n"
            "\"Cache\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Local\\\\INetCache\"\n"
            "\"Plain\"=\"a \\\"quoted\\\" caf\\x00e9 \\\\ back\\tend\"\n"
            "\"Count\"=dword:00000010\n"
            "\"Hex\"=hex(2):25,00,77,00,69,00,6e,00,64,00,69,00,72,00,25,00,5c,00,\\\n"
            "  78,00,00,00\n"
            "@=\"the default\"\n"
            "\n"
            "[Software\\\\Other] 1700000000\n"
            "\"Cache\"=\"not this one\"\n"
            "\n"
            "[Volatile Environment] 1700000000\n"
            "\"USERPROFILE\"=\"C:\\\\users\\\\tester\"\n";
        // The windir and TEMP values refer to other variables: SystemRoot comes from this text and
        // USERPROFILE from the user text's volatile environment, so expansion has to draw on both.
        const QByteArray system =
            "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1700000000\n"
            "\"SystemRoot\"=\"C:\\\\windows\"\n"
            "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1\n"
            "\"windir\"=str(2):\"%SystemRoot%\"\n"
            "\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n";
        // FDriveC is the folder that drive C maps to; tests create folders under it to check the
        // path mapping.
        FDriveC = MakeWinePrefix(FDir.path(), user, system);
    }

    QTemporaryDir FDir;
    QString FDriveC;
};

TEST_F(WineRegistryTest, ReadsValuesOfTheirKeyOnly) {
    const TWineRegistry registry(FDir.path());
    const QString key =
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    // Names of keys and values are compared without regard to case.
    const auto cache = registry.ReadValue(TRegRoot::CurrentUser, key.toUpper(), "cache");
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->Kind, TRegValue::Text);
    EXPECT_EQ(cache->Data, "%USERPROFILE%\\AppData\\Local\\INetCache");

    const auto values = registry.ReadKey(TRegRoot::CurrentUser, key);
    ASSERT_TRUE(values);
    // The map is looked up with lower-case names although the file writes "Plain", "Count" and
    // "Hex". The quote, backslash, tab and \x escapes are expected to be decoded into the text
    // shown.
    EXPECT_EQ(values->value("plain").Data, QString::fromUtf8("a \"quoted\" café \\ back\tend"));
    // A dword value is not text, so it comes back with Kind Other.
    EXPECT_EQ(values->value("count").Kind, TRegValue::Other);
    // The hex(2) bytes, split over two lines, are expected to read as this text, still unexpanded.
    EXPECT_EQ(values->value("hex").Data, "%windir%\\x");
    // The "@" line is the key's default value, stored under the empty name.
    EXPECT_EQ(values->value("").Data, "the default");

    // A missing value reads as empty text; a missing key or file cannot be opened.
    const auto missing = registry.ReadValue(TRegRoot::CurrentUser, key, "Nothing");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->Data.isEmpty());
    EXPECT_FALSE(registry.ReadKey(TRegRoot::CurrentUser, "Software\\Nowhere"));
    // The system text has no key of this name, so reading it under LocalMachine fails.
    EXPECT_FALSE(registry.ReadKey(TRegRoot::LocalMachine, key));
    // A prefix folder that does not exist has no registry files to open.
    EXPECT_FALSE(TWineRegistry(FDir.filePath("none")).ReadKey(TRegRoot::CurrentUser, key));
}

TEST_F(WineRegistryTest, ExpandsWithThePrefixEnvironmentAndMapsDrives) {
    const TWineRegistry registry(FDir.path());
    // windir expands to "%SystemRoot%", which expands again to "C:\\windows", so references are
    // followed through more than one step.
    EXPECT_EQ(registry.ExpandEnvironment("%windir%\\system32"), "C:\\windows\\system32");
    // An undefined name is kept as written, just as in ExpandReferences.
    EXPECT_EQ(registry.ExpandEnvironment("%TEMP%;%UNSET_NAME%"),
              "C:\\users\\tester\\Temp;%UNSET_NAME%");

    // Parts that differ in letter case from the disk are found as Windows would find them.
    QDir().mkpath(FDriveC + "/users/tester/AppData/Local/INetCache");
    // Each existing part is matched ignoring case and written in its on-disk spelling, and the
    // drive letter becomes lower case under dosdevices.
    EXPECT_EQ(registry.UnixPath("c:\\USERS\\tester\\appdata\\Local\\inetcache"),
              FDir.path() + "/dosdevices/c:/users/tester/AppData/Local/INetCache");
    // Parts that do not exist on disk are kept as written.
    EXPECT_EQ(registry.UnixPath("C:\\missing\\Part"), FDir.path() + "/dosdevices/c:/missing/Part");
    // A UNC path has no drive letter to map, so the result is empty.
    EXPECT_EQ(registry.UnixPath("\\\\server\\share"), QString());
}

} // namespace
