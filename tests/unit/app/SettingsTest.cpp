/*
 * Tests the settings table and the typed read and write helpers over a TIniFile in a temporary
 * folder. It covers defaults when keys are absent, round trips, and an optional section name that
 * replaces the table's own section.
 */
#include "app/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each entry's id must equal its position in the table, and every section.key name must be unique
// ignoring case.
TEST(SettingTable, DeclaresEveryKeyOnceInEnumOrder) {
    QStringList seen;
    for (size_t i = 0; i < SettingTable().size(); ++i) {
        const TSettingDef& def = SettingTable()[i];
        EXPECT_EQ(static_cast<size_t>(def.id), i);
        const QString name = QString::fromLatin1(def.section) + "." + def.key;
        EXPECT_FALSE(seen.contains(name, Qt::CaseInsensitive)) << name.toStdString();
        seen << name;
    }
    EXPECT_EQ(SettingDef(TSetting::WindowLeft).key, QByteArray("L"));
}

TEST(Settings, DefaultsFixedAndCurrent) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("z.ini"));
    EXPECT_EQ(ReadSettingString(ini, TSetting::Quality2), "High");
    EXPECT_EQ(ReadSettingInt(ini, TSetting::Dock), 1);
    EXPECT_TRUE(ReadSettingBool(ini, TSetting::ShowList));
    EXPECT_TRUE(ReadSettingBool(ini, TSetting::SnapAsk));
    EXPECT_EQ(ReadSettingInt(ini, TSetting::RecentFilesCount), 10);
    // Keys whose default is the present value take what the caller holds.
    EXPECT_TRUE(ReadSettingBool(ini, TSetting::Repeat, true));
    EXPECT_EQ(ReadSettingInt(ini, TSetting::MinMovieLengthForAutoNext, 33), 33);
    // The last argument swaps the key's section for PlayerForm.
    EXPECT_EQ(ReadSettingInt(ini, TSetting::WindowWidth, 668, "PlayerForm"), 668);
    // A fixed default ignores the present value.
    EXPECT_EQ(ReadSettingInt(ini, TSetting::FloatX, 5), -1);
}

TEST(Settings, RoundTripAndHexadecimal) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("z.ini"));
    WriteSetting(ini, TSetting::Mute, true);
    WriteSetting(ini, TSetting::SnapFolder, "/home/u/snaps");
    WriteSetting(ini, TSetting::WindowHeight, 480, "PlayerFormX");
    EXPECT_EQ(ini.ReadString("Options", "Mute", ""), "1");
    EXPECT_TRUE(ReadSettingBool(ini, TSetting::Mute));
    EXPECT_EQ(ReadSettingString(ini, TSetting::SnapFolder), "/home/u/snaps");
    EXPECT_EQ(ReadSettingInt(ini, TSetting::WindowHeight, 0, "PlayerFormX"), 480);
    // Setting reads use the ini's integer parsing, so hexadecimal is accepted. A stored value that
    // is no number reads as 0 for ScaleMode.
    ini.WriteString("Options", "MinMovieLengthForAutoNext", "0x10");
    EXPECT_EQ(ReadSettingInt(ini, TSetting::MinMovieLengthForAutoNext, 50), 16);
    ini.WriteString("Options", "ScaleMode", "wide");
    EXPECT_EQ(ReadSettingInt(ini, TSetting::ScaleMode), 0);
}

} // namespace
