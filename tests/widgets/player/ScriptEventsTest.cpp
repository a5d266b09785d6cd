// The main window listens to the movie's scripts: a stopped script's message shows in the
// status line; getURL and fscommand are connected, and neither touches the status line.

#include "FakeFlash.h"
#include "FreshPlayerState.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "player/PlayerDlg.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ScriptEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        StartFreshPlayerState(FDir);
    }
    void TearDown() override { SetSettingsFile(nullptr); }

    QTemporaryDir FDir;
};

TEST_F(ScriptEventsTest, StoppedScriptShowsInTheStatusLine) {
    TPlayerForm form([](QWidget* parent) { return new TFakeFlash(parent); });
    TShockwaveFlash* flash = form.Flash();
    ASSERT_TRUE(flash);
    ASSERT_TRUE(flash->OnScriptError);
    ASSERT_TRUE(flash->OnGetUrl);
    ASSERT_TRUE(flash->OnFSCommand);

    const QString message =
        QStringLiteral("A script in this movie was running too long and was stopped.");
    flash->OnScriptError(message);
    EXPECT_EQ(form.StatusText().trimmed(), message);

    // Refused addresses and fscommand calls leave the status line alone.
    flash->OnGetUrl(QStringLiteral("file:///etc/passwd"), QString());
    flash->OnFSCommand(QStringLiteral("quit"), QString());
    EXPECT_EQ(form.StatusText().trimmed(), message);
}

} // namespace
