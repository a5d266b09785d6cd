// The main window without a sound server: the volume bar and the three sound commands are
// disabled, a stored "Mute" only checks the Mute command, and the wheel is still consumed.

#include "FakeFlash.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "media/VolumeControl.h"
#include "player/PlayerDlg.h"

#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class VolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRuntime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
        qputenv("PULSE_SERVER", QFile::encodeName("unix:" + FRuntime.filePath("no-server")));
        SetCommandLineParams({});
        QFile ini(FRuntime.filePath("zentrope.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\nMute=1\n");
        ini.close();
        SetSettingsFile(std::make_unique<TIniFile>(ini.fileName()));
        AppState() = TAppState();
    }
    void TearDown() override {
        SetSettingsFile(nullptr);
        qunsetenv("PULSE_SERVER");
    }

    QTemporaryDir FRuntime;
};

TEST_F(VolumeTest, WithoutASoundServerTheVolumeIsDisabled) {
    TPlayerForm form([](QWidget* parent) { return new TFakeFlash(parent); });
    ASSERT_TRUE(form.Volume());
    EXPECT_FALSE(form.Volume()->HasDevice(TVolumeControl::vcWave));
    EXPECT_FALSE(form.VolumeBar->isEnabled());
    EXPECT_EQ(form.VolumeBar->maximum(), 255);
    EXPECT_EQ(form.VolumeBar->toolTip(), QStringLiteral("Volume control"));
    for (const char* name : {"MuteCmd", "VolUpCmd", "VolDownCmd"})
        EXPECT_FALSE(form.Cmd(QString::fromLatin1(name))->Enabled()) << name;
    // The stored value becomes the checked state of the disabled command, and is kept.
    EXPECT_TRUE(form.Cmd(QStringLiteral("MuteCmd"))->Checked());
    EXPECT_FALSE(form.Cmd(QStringLiteral("MuteCmd"))->Execute());
    EXPECT_TRUE(form.Cmd(QStringLiteral("MuteCmd"))->Checked());

    const int position = form.VolumeBar->value();
    EXPECT_TRUE(form.FormMouseWheel(120)); // consumed, and nothing moves
    EXPECT_EQ(form.VolumeBar->value(), position);
}

} // namespace
