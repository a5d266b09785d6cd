// The options command: the dialog filled from the player, its results applied after OK in
// memory and in the settings file at exit, and nothing at all after Cancel.

#include "FakeFlash.h"
#include "FreshPlayerState.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "options/OptionsDlg.h"
#include "player/PlayerDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so missing and empty files compare equal.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts from default state in its own folder with a fake movie control whose background
// colour is known.
class OptionsCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        StartFreshPlayerState(FDir);
        // Associations must never reach the real home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath("config")));
        // File associations written by the dialog land here and in the config folder, so tests can
        // check whether they appeared.
        qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.filePath("data")));
        // The fake is kept for reading; it is created with the form's widget as parent, so the
        // pointer is valid only while FForm lives.
        FForm = std::make_unique<TPlayerForm>([this](QWidget* parent) {
            FFake = new TFakeFlash(parent);
            return FFake;
        });
        // The colour tests expect to find again whenever nothing changes it.
        FFake->SetBackgroundColor(0x123456);
    }
    void TearDown() override {
        // The form goes before the settings file is cleared.
        FForm.reset();
        SetSettingsFile(nullptr);
    }

    // Runs the options command; act fills the dialog and names the button to close it with.
    // Message boxes that follow are answered with boxAnswer.
    void RunOptions(const std::function<QPushButton*(TOptionsForm&)>& act,
                    QMessageBox::StandardButton boxAnswer = QMessageBox::No) {
        // Execute below does not return until the dialog closes, so this timer is what drives the
        // dialog and any message boxes from inside their modal loops.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<TOptionsForm*>(modal)) {
                // The property stops a second tick from acting again on the same dialog before it
                // closes.
                if (!dialog->property("handled").toBool()) {
                    dialog->setProperty("handled", true);
                    // The dialog's starting values are recorded before act changes them.
                    FOpened = {dialog->SWFBox->isChecked(), dialog->OpenInNewButton->isChecked(),
                               dialog->BackgroundChoice()};
                    act(*dialog)->click();
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Every box text is collected in order so a test can count and read them.
                FBoxTexts << box->text();
                box->button(boxAnswer)->click();
            }
        });
        // Started before Execute, since Execute blocks while the dialog is open.
        timer.start(10);
        FForm->Cmd("OptionsCmd")->Execute();
    }

    QTemporaryDir FDir;
    std::unique_ptr<TPlayerForm> FForm;
    TFakeFlash* FFake = nullptr;
    // What the dialog showed when it opened, filled by RunOptions.
    struct {
        bool associated, openInNew;
        int color;
    } FOpened{};
    QStringList FBoxTexts;
};

TEST_F(OptionsCmdTest, OkAtOnceChangesNothing) {
    FForm->FSnapFolder = "/snaps";
    FForm->FSnapAsk = false;
    RunOptions([](TOptionsForm& d) { return d.OKButton; });
    EXPECT_FALSE(FOpened.associated);
    EXPECT_FALSE(FOpened.openInNew);
    EXPECT_EQ(FOpened.color, 0x123456);
    EXPECT_EQ(FFake->BackgroundColor(), 0x123456);
    EXPECT_FALSE(AppState().OpenInNewPlayer);
    EXPECT_EQ(FForm->FSnapFolder, "/snaps");
    EXPECT_FALSE(FForm->FSnapAsk);
    EXPECT_TRUE(FBoxTexts.isEmpty());
    // OK with no changes writes no association file.
    EXPECT_FALSE(QFile::exists(FDir.filePath("config/mimeapps.list")));
    FForm->SaveSettings();
    const TIniFile& ini = *SettingsFile();
    EXPECT_EQ(ReadSettingInt(ini, TSetting::BackColor), 0x123456);
    // The language key is written only when the language was changed.
    EXPECT_FALSE(ini.ValueExists("Options", "LangFile"));
}

TEST_F(OptionsCmdTest, OkAppliesAndExitWritesEveryChoice) {
    RunOptions([this](TOptionsForm& d) {
        d.OpenInNewButton->setChecked(true);
        // The default colour choice sets the background to -1 and calls SetBGColor at once.
        d.DefColorRB->click();
        d.NavTreeView->setCurrentItem(d.NavTreeView->topLevelItem(3));
        d.SnapFormatBox->setCurrentIndex(0);
        d.SnapFolderRB->setChecked(true);
        // The folder does not exist yet; the check at the end shows it is created.
        d.SnapFolderEdit->setText(FDir.filePath("snaps"));
        return d.OKButton;
    });
    EXPECT_TRUE(AppState().OpenInNewPlayer);
    EXPECT_EQ(FFake->BackgroundColor(), -1);
    EXPECT_TRUE(FFake->FBGColorSet); // the movie's own colour is back at once
    EXPECT_EQ(FForm->FSnapFormat, 0);
    FForm->SaveSettings();
    const TIniFile& ini = *SettingsFile();
    EXPECT_TRUE(ReadSettingBool(ini, TSetting::OpenInNewPlayer));
    EXPECT_EQ(ReadSettingInt(ini, TSetting::BackColor), -1);
    EXPECT_EQ(ReadSettingInt(ini, TSetting::SnapFormat), 0);
    EXPECT_EQ(ReadSettingString(ini, TSetting::SnapFolder), FDir.filePath("snaps"));
    // With a fixed folder chosen, SnapAsk is written as false.
    EXPECT_FALSE(ReadSettingBool(ini, TSetting::SnapAsk));
    EXPECT_TRUE(QFileInfo(FDir.filePath("snaps")).isDir());

    // The next opening shows what was chosen; a custom colour never changed is black.
    RunOptions([](TOptionsForm& d) {
        // The second opening starts from the first run's choices, so FOpened shows them; a custom
        // colour never picked then gives 0.
        d.CustomColorRB->click();
        return d.OKButton;
    });
    EXPECT_TRUE(FOpened.openInNew);
    EXPECT_EQ(FOpened.color, -1);
    EXPECT_EQ(FFake->BackgroundColor(), 0);
}

TEST_F(OptionsCmdTest, CancelLeavesEverything) {
    // Saving first makes the settings file exist, so Cancel can be proved to leave it byte for
    // byte.
    FForm->SaveSettings();
    const QByteArray before = Read(FDir.filePath("zentrope.ini"));
    RunOptions([this](TOptionsForm& d) {
        d.OpenInNewButton->setChecked(true);
        d.DefColorRB->click();
        d.SWFBox->setChecked(true);
        d.NavTreeView->setCurrentItem(d.NavTreeView->topLevelItem(1));
        return d.CancelButton;
    });
    EXPECT_FALSE(AppState().OpenInNewPlayer);
    EXPECT_EQ(FFake->BackgroundColor(), 0x123456);
    EXPECT_FALSE(QFile::exists(FDir.filePath("config/mimeapps.list")));
    EXPECT_FALSE(QFile::exists(FDir.filePath("data/applications/zentrope.desktop")));
    EXPECT_EQ(Read(FDir.filePath("zentrope.ini")), before);
}

TEST_F(OptionsCmdTest, LanguageChangeAsksToRestart) {
    const struct {
        QMessageBox::StandardButton answer;
        bool restart;
    } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const auto& c : cases) {
        // A language file is set so that picking the built-in English counts as a change and
        // triggers the question.
        AppState().LangFile = "gone.lng";
        FForm->FMoviePath = "/movies/a b.swf";
        FBoxTexts.clear();
        RunOptions(
            [this](TOptionsForm& d) {
                // An empty language folder leaves the built-in English as the only choice in the
                // box.
                d.LanguageFolder = FDir.filePath("nolanguages");
                d.NavTreeView->setCurrentItem(d.NavTreeView->topLevelItem(1));
                d.LangBox->setCurrentIndex(0); // the built-in English, the only entry here
                return d.OKButton;
            },
            c.answer);
        // The default "x" tells a missing key apart from an empty one: the choice is written at
        // once as an empty string.
        EXPECT_EQ(ReadSettingString(*SettingsFile(), TSetting::LangFile, "x"), "");
        ASSERT_EQ(FBoxTexts.size(), 1);
        EXPECT_TRUE(FBoxTexts[0].startsWith("Zentrope will needed to be restarted"));
        EXPECT_EQ(AppState().RestartRequest, c.restart);
        if (c.restart) {
            // The restart carries the current movie path unchanged, spaces included.
            EXPECT_EQ(AppState().RestartParam, "/movies/a b.swf");
        }
    }
}

} // namespace
