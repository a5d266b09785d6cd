#include "../player/FakeFlash.h"

#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "i18n/FormHooks.h"
#include "i18n/TranslateComponent.h"
#include "player/PlayerDlg.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds the main window with recording hooks; every event is "begin X", "end X" or
// "X.Property=value" in the order the hooks saw them.
class FormHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
        SetCommandLineParams({});
        SetSettingsFile(nullptr);
        InstallFormLoadingHooks(
            [this](QObject* object, const QString& property, const QString& value) {
                FEvents << object->objectName() + "." + property + "=" + value;
                const QString key = object->objectName() + "." + property;
                return FTranslations.value(key, value);
            },
            [this](QObject* component, bool starting) {
                FEvents << QString(starting ? "begin " : "end ") + component->objectName();
                if (!starting && qobject_cast<TTranslateComponent*>(component) && FRefill)
                    static_cast<TTranslateComponent*>(component)->SetItems(FRefillLines);
            });
    }
    void TearDown() override { RemoveFormLoadingHooks(); }

    std::unique_ptr<TPlayerForm> MakeForm() {
        return std::make_unique<TPlayerForm>([](QWidget* p) { return new TFakeFlash(p); });
    }
    qsizetype At(const QString& event) const {
        const qsizetype i = FEvents.indexOf(event);
        EXPECT_GE(i, 0) << event.toStdString();
        return i;
    }

    QTemporaryDir FRuntime;
    QStringList FEvents;
    QHash<QString, QString> FTranslations;
    bool FRefill = false;
    QStringList FRefillLines;
};

TEST_F(FormHooksTest, ComponentsAndTextsPassInLoadingOrder) {
    auto form = MakeForm();
    // The form first, with its own caption, and it ends last.
    EXPECT_EQ(FEvents.first(), "begin PlayerForm");
    EXPECT_EQ(FEvents[1], "PlayerForm.Caption=Zentrope");
    EXPECT_EQ(FEvents.last(), "end PlayerForm");
    // The message table's lines pass with their index; the table ends after them.
    EXPECT_LT(At("begin Lang"), At("Lang.0=" + TTranslateComponent::BuiltInLines()[0]));
    EXPECT_LT(At("Lang.12=" + TTranslateComponent::BuiltInLines()[12]), At("end Lang"));
    // A component's own values come before its children, which end before it does.
    EXPECT_LT(At("begin BottomPanel"), At("begin StatusLabel"));
    EXPECT_LT(At("begin StatusLabel"), At("StatusLabel.Hint=Player status"));
    EXPECT_LT(At("StatusLabel.Hint=Player status"), At("end StatusLabel"));
    EXPECT_LT(At("end TotalLabel"), At("end BottomPanel"));
    EXPECT_LT(At("begin OpenCmd"), At("OpenCmd.Caption=Open"));
    EXPECT_LT(At("begin FileMI"), At("FileMI.Caption=&File"));
    EXPECT_LT(At("ListCaptionPanel.Caption=Playlist"), At("end ListCaptionPanel"));
    // Separators have names of their own; menu entries of commands pass only as commands.
    At("begin N1");
    EXPECT_EQ(FEvents.count("OpenCmd.Caption=Open"), 1);
}

TEST_F(FormHooksTest, TranslationsAndRefilledTableAreUsed) {
    FTranslations = {{"OpenCmd.Caption", "\u00d6ffnen"},
                     {"FileMI.Caption", "&Datei"},
                     {"StatusLabel.Hint", "Spielerstatus"},
                     {"ListCaptionPanel.Caption", "Wiedergabeliste"}};
    FRefill = true;
    FRefillLines = {"PlayingState=Wiedergabe"};
    auto form = MakeForm();
    EXPECT_EQ(form->Cmd("OpenCmd")->Caption(), "\u00d6ffnen");
    EXPECT_EQ(form->Cmd("OpenCmd")->Hint(), "\u00d6ffnen");
    EXPECT_EQ(form->findChild<QMenu*>("FileMI")->title(), "&Datei");
    EXPECT_EQ(form->StatusLabel->toolTip(), "Spielerstatus");
    EXPECT_EQ(form->BaseCaption, "Wiedergabeliste");
    // The state words are read from the refilled table; a key it lacks shows as itself.
    EXPECT_EQ(form->FPlayingText, "Wiedergabe");
    EXPECT_EQ(form->FPausedText, "PausedState");
}

} // namespace
