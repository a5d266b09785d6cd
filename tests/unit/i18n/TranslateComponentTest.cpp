/*
 * Tests TTranslateComponent, a table of key=text lines that starts with built-in English texts
 * until SetItems replaces them. It also tests the free TranslateString, which looks up in the
 * component made current with MakeCurrent, or in the built-in English texts when none is current.
 * Keys match in any letter case. A missing or empty text returns the key itself, unless the second
 * argument asks for an empty string instead.
 */
#include "i18n/TranslateComponent.h"

#include <gtest/gtest.h>

namespace {

struct LookupCase {
    QStringList lines;
    const char* key;
    // Passed as TranslateString's second argument. When false, a missing or empty text gives an
    // empty string rather than the key.
    bool keyIfMissing;
    const char* expected;
};

// Each case builds a fresh component. A line is split at its first equals sign, and neither side
// is trimmed, so "Key " only matches with its blank.
TEST(TranslateComponent, LookupTable) {
    const LookupCase cases[] = {
        {{"A=1", "a=2"}, "A", true, "2"},    // the later line wins
        {{"Key =Text"}, "Key", true, "Key"}, // the blank belongs to the key
        {{"Key =Text"}, "key ", true, "Text"},
        {{"Note=a=b"}, "Note", true, "a=b"},  // text keeps further "="
        {{"Empty="}, "Empty", true, "Empty"}, // empty text acts as missing
        {{"Empty="}, "Empty", false, ""},
        {{"NoEquals"}, "NoEquals", false, ""},
        {{"X= padded "}, "x", true, " padded "}, // text is not trimmed
        {{}, "Nothing", false, ""},
        {{"\u00e9t\u00e9=summer"}, "\u00c9T\u00c9", true, "summer"},
    };
    for (const LookupCase& c : cases) {
        TTranslateComponent lang;
        lang.SetItems(c.lines);
        EXPECT_EQ(lang.TranslateString(QString::fromUtf8(c.key), c.keyIfMissing),
                  QString::fromUtf8(c.expected))
            << c.lines.join('|').toStdString() << " / " << c.key;
    }
}

// A component never given items answers from its built-in lines. The fixed count and end keys
// reveal an added, lost or reordered message.
TEST(TranslateComponent, BuiltInTable) {
    TTranslateComponent lang;
    EXPECT_EQ(lang.objectName(), "Lang");
    EXPECT_EQ(lang.Items().size(), 13);
    EXPECT_EQ(lang.TranslateString("playingstate"), "Playing");
    EXPECT_EQ(lang.TranslateString("CantOpen"),
              "Cannot open file \"%s\". It seems it is not Macromedia Flash file.");
    EXPECT_EQ(lang.TranslateString("SSInstalled"), "Screen saver installed successfully.");
    EXPECT_EQ(lang.Items().first().section('=', 0, 0), "PluginNotFound");
    EXPECT_EQ(lang.Items().last().section('=', 0, 0), "SSInstalled");
}

TEST(TranslateComponent, RefilledTableIsUsedAfterwards) {
    TTranslateComponent lang;
    EXPECT_EQ(lang.TranslateString("PausedState"), "Paused");
    lang.SetItems({"PausedState=Pause"});
    EXPECT_EQ(lang.TranslateString("PausedState"), "Pause");
    // No English fallback once the table was replaced.
    EXPECT_EQ(lang.TranslateString("PlayingState"), "PlayingState");
}

// Destroying the current component clears Current back to null, so the free lookup returns to the
// built-in English texts.
TEST(TranslateComponent, ProcessWideLookupFollowsTheCurrentTable) {
    EXPECT_EQ(TranslateString("StoppedState"), "Stopped");
    EXPECT_EQ(TranslateString("NoSuchKey"), "NoSuchKey");
    {
        TTranslateComponent lang;
        lang.SetItems({"StoppedState=Halt"});
        lang.MakeCurrent();
        EXPECT_EQ(TranslateString("stoppedstate"), "Halt");
    }
    EXPECT_EQ(TTranslateComponent::Current(), nullptr);
    EXPECT_EQ(TranslateString("StoppedState"), "Stopped");
}

} // namespace
