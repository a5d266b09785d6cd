// The main window built with the shipped Russian language file in force.

#include "../../widgets/player/FakeFlash.h"
#include "LangTestSupport.h"
#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "i18n/LoadLang.h"
#include "i18n/TranslateComponent.h"
#include "player/PlayerDlg.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

class MainWindowTranslateTest : public ::testing::Test {
protected:
    // XDG_RUNTIME_DIR and the settings file are pointed into FRuntime and AppState is reset. A
    // copy of the shipped Russian file with one extra line is then loaded, so the form built in
    // the test takes its texts from that file.
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(FRuntime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
        SetCommandLineParams({});
        SetSettingsFile(std::make_unique<TIniFile>(FRuntime.filePath("zentrope.ini")));
        AppState() = TAppState();
        // The shipped file, with a caption for a separator that must stay a separator.
        QFile shipped(QStringLiteral(ZT_SOURCE_DIR "/language/russian.lng"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        WriteFile(FLanguages, QStringLiteral("russian.lng"),
                  shipped.readAll() + "N1.Caption=\xD0\xE0\xE7\xE4\xE5\xEB\r\n");
        // A second load would fail, so TearDown must unload before the next SetUp loads again.
        ASSERT_TRUE(LoadLanguageFrom(Folder(FLanguages), QStringLiteral("russian.lng")));
    }
    void TearDown() override {
        // Unloads first, then drops the settings file, undoing both pieces of process-wide state
        // that SetUp installed.
        UnloadLanguage();
        SetSettingsFile(nullptr);
    }

    QTemporaryDir FRuntime;
    QTemporaryDir FLanguages;
};

TEST_F(MainWindowTranslateTest, CaptionsMenusAndMessagesInRussian) {
    // The form builds its player widget through the given factory, here a TFakeFlash.
    TPlayerForm form([](QWidget* parent) { return new TFakeFlash(parent); });
    auto* file = form.findChild<QMenu*>(QStringLiteral("FileMI"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("HelpMI"))->title(),
              QStringLiteral("&Справка"));

    // The menu item shows its command's translated caption.
    QAction* openItem = nullptr;
    // The Open item is found by comparing each menu action with OpenCmd's action, because the item
    // shows the command's caption.
    for (QAction* a : file->actions()) {
        if (a == form.Cmd(QStringLiteral("OpenCmd"))->Action())
            openItem = a;
    }
    ASSERT_NE(openItem, nullptr);
    EXPECT_EQ(openItem->text(), QStringLiteral("Открыть"));

    auto* separator = form.findChild<QAction*>(QStringLiteral("N1"));
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty());

    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("StatusLabel"))->toolTip(),
              QStringLiteral("Состояние проигрывателя"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("TotalLabel"))->text(),
              QStringLiteral("/ 100"));

    // The message table was refilled from the file.
    EXPECT_EQ(TranslateString(QStringLiteral("PlayingState")), QStringLiteral("Воспроизведение"));
    // The free TranslateString now answers from the table filled from the file. The %s stays in
    // the text for the caller to fill.
    EXPECT_EQ(TranslateString(QStringLiteral("CantOpen")),
              QStringLiteral("Не удаётся открыть файл \"%s\". Похоже, это не файл Macromedia "
                             "Flash."));
}

} // namespace
