/*
 * These tests drive the playlist entry dialog against real files in a temporary folder. Each test
 * writes a file, adds it to a TPlayListHelper and opens TEntryPropsForm on the selected entry. It
 * then edits fields, presses OK, and checks the entry and the files on disk. Message boxes raised
 * while OK is handled block the click, so a polling timer answers them and records their text,
 * caption and icon. The last two tests check that each caption and hint goes through the
 * form-loading hook, and that a shipped language file translates the form.
 */
#include "playlist/EntryPropsDlg.h"
#include "i18n/FormHooks.h"
#include "i18n/LoadLang.h"
#include "playlist/PlayListHelper.h"

#include "tests/support/QStringPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct TBoxSeen {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box within about two seconds and records what it showed.
void AnswerNextBox(QMessageBox::StandardButton answer, TBoxSeen* seen, int tries = 200) {
    // This polls every 10 ms, up to 200 retries. Clicking the button ends the box's exec, so the
    // blocked OK click can return. If no box ever appears, seen keeps its defaults, such as
    // NoIcon, and the expectations on it fail.
    QTimer::singleShot(10, [answer, seen, tries] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *seen = {box->text(), box->windowTitle(), box->icon()};
            box->button(answer)->click();
        } else if (tries > 0) {
            AnswerNextBox(answer, seen, tries - 1);
        }
    });
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    // An unreadable or absent file yields "<missing>", so a comparison fails with a readable
    // value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class EntryPropsTest : public ::testing::Test {
protected:
    // A file in the test folder as the selected entry of the list.
    TEntryInfo* Entry(const QString& name, const QByteArray& bytes = "FWS one") {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        FList.AddPath(path, true);
        return FList.SelectedEntry();
    }
    // Each call replaces FForm, destroying the previous dialog, so a reference from an earlier
    // call must not be used after the next one. AllowExecute is set before the entry is loaded.
    TEntryPropsForm& Dialog(TEntryInfo* entry, bool allowExecute = false) {
        FForm = std::make_unique<TEntryPropsForm>();
        FForm->SetAllowExecute(allowExecute);
        FForm->SetEntry(entry);
        FForm->show();
        return *FForm;
    }
    // OK pressed; true when the dialog closed.
    bool PressOk() {
        // click() runs the OK handler synchronously, including any message box it opens. The
        // result is true only when the dialog is both hidden and Accepted, so a dialog kept open
        // by an error or a refusal gives false.
        FForm->OkButton->click();
        return !FForm->isVisible() && FForm->result() == QDialog::Accepted;
    }

    QTemporaryDir FDir;
    TPlayListHelper FList;
    std::unique_ptr<TEntryPropsForm> FForm;
};

TEST_F(EntryPropsTest, ShowsTheEntry) {
    TEntryInfo* entry = Entry("intro.swf");
    entry->SetTitle("The intro");
    entry->SetDescription("first line\r\nsecond line");
    TEntryPropsForm& d = Dialog(entry);
    EXPECT_EQ(d.windowTitle(), "Edit playlist entry");
    EXPECT_EQ(d.FullPathEdit->text(), FDir.filePath("intro.swf"));
    EXPECT_TRUE(d.FullPathEdit->isReadOnly());
    EXPECT_EQ(d.TitleEdit->text(), "The intro");
    EXPECT_FALSE(d.TitleEdit->hasSelectedText());
    EXPECT_EQ(d.FNEdit->text(), "intro.swf");
    // The CR LF stored in the entry is shown as a plain line feed in the memo.
    EXPECT_EQ(d.DescMemo->toPlainText(), "first line\nsecond line");
    EXPECT_FALSE(d.LinkButton->isChecked());
    EXPECT_TRUE(d.OkButton->isDefault());

    // OK without changes closes and keeps the description's line breaks as CR LF.
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(entry->Description(), "first line\r\nsecond line");
    EXPECT_EQ(entry->Path(), FDir.filePath("intro.swf"));
}

TEST_F(EntryPropsTest, LinkedTitleAndFileName) {
    TEntryPropsForm& d = Dialog(Entry("intro.swf"));
    d.TitleEdit->setText("unlinked");
    EXPECT_EQ(d.FNEdit->text(), "intro.swf");

    // Once linked, setting the title sets the file name to the title plus the file's extension.
    // Setting the file name sets the title to the name without its extension.
    d.LinkButton->click();
    d.TitleEdit->setText("intro2");
    EXPECT_EQ(d.FNEdit->text(), "intro2.swf");
    d.FNEdit->setText("demo.swf");
    EXPECT_EQ(d.TitleEdit->text(), "demo");

    // Without an extension the file name would strip the title's own full stop: one update
    // only, the typed title stays.
    TEntryPropsForm& plain = Dialog(Entry("readme"));
    plain.LinkButton->click();
    plain.TitleEdit->setText("v1.2");
    EXPECT_EQ(plain.FNEdit->text(), "v1.2");
    EXPECT_EQ(plain.TitleEdit->text(), "v1.2");
}

TEST_F(EntryPropsTest, ExecuteCheckBoxes) {
    TEntryInfo* entry = Entry("game.sh");
    // Mode 1 shows as both boxes checked. Unchecking Exec also clears and disables Wait, and
    // re-checking Exec enables Wait but leaves it clear. OK then stores 2, and mode 0 leaves Wait
    // disabled.
    entry->SetExecMode(1);
    // Hidden without AllowExecute: the mode survives the edit.
    TEntryPropsForm& hidden = Dialog(entry, false);
    EXPECT_FALSE(hidden.ExecCheckBox->isVisible());
    EXPECT_FALSE(hidden.WaitCheckBox->isVisible());
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(entry->ExecMode(), 1);

    TEntryPropsForm& d = Dialog(entry, true);
    EXPECT_TRUE(d.ExecCheckBox->isVisible());
    EXPECT_TRUE(d.ExecCheckBox->isChecked());
    EXPECT_TRUE(d.WaitCheckBox->isChecked());
    EXPECT_TRUE(d.WaitCheckBox->isEnabled());
    d.ExecCheckBox->click();
    EXPECT_FALSE(d.WaitCheckBox->isChecked());
    EXPECT_FALSE(d.WaitCheckBox->isEnabled());
    d.ExecCheckBox->click();
    EXPECT_TRUE(d.WaitCheckBox->isEnabled());
    EXPECT_FALSE(d.WaitCheckBox->isChecked());
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(entry->ExecMode(), 2);

    entry->SetExecMode(0);
    TEntryPropsForm& off = Dialog(entry, true);
    EXPECT_FALSE(off.WaitCheckBox->isEnabled());
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(entry->ExecMode(), 0);
}

TEST_F(EntryPropsTest, RenamesTheFile) {
    // Blanks around the name are ignored; a change of letter case alone is a rename.
    const std::pair<const char*, const char*> cases[] = {
        {"  renamed.swf \t", "renamed.swf"},
        {"Intro.swf", "Intro.swf"},
    };
    // Every case starts from a fresh intro.swf, and the renamed file is removed at the end so the
    // next case writes it anew.
    for (const auto& [typed, name] : cases) {
        TEntryInfo* entry = Entry("intro.swf", "FWS data");
        TEntryPropsForm& d = Dialog(entry);
        d.TitleEdit->setText("New title");
        d.FNEdit->setText(typed);
        EXPECT_TRUE(PressOk()) << typed;
        EXPECT_EQ(entry->Path(), FDir.filePath(name));
        EXPECT_EQ(entry->Title(), "New title");
        EXPECT_EQ(Contents(FDir.filePath(name)), "FWS data");
        EXPECT_FALSE(QFileInfo::exists(FDir.filePath("intro.swf")));
        QFile::remove(FDir.filePath(name));
    }
}

TEST_F(EntryPropsTest, RenameOntoAnExistingFileAsksFirst) {
    TEntryInfo* entry = Entry("a.swf", "FWS a");
    Entry("b.swf", "FWS b");
    TEntryPropsForm& d = Dialog(entry);
    d.TitleEdit->setText("Changed");
    d.FNEdit->setText("b.swf");

    TBoxSeen seen;
    AnswerNextBox(QMessageBox::No, &seen);
    // The first answer is No. The dialog stays open, and the title is applied even though the
    // rename was refused.
    EXPECT_FALSE(PressOk());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(seen.Text, "File " + FDir.filePath("b.swf") +
                             " already exists. Do you want to "
                             "replace it?");
    EXPECT_EQ(seen.Caption, "Confirm");
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    // Refused: both files as they were, the entry keeps its name; the title is applied.
    EXPECT_EQ(Contents(FDir.filePath("a.swf")), "FWS a");
    EXPECT_EQ(Contents(FDir.filePath("b.swf")), "FWS b");
    EXPECT_EQ(entry->Path(), FDir.filePath("a.swf"));
    EXPECT_EQ(entry->Title(), "Changed");

    // Answering Yes replaces b.swf with a.swf's bytes and removes a.swf.
    AnswerNextBox(QMessageBox::Yes, &seen);
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(entry->Path(), FDir.filePath("b.swf"));
    EXPECT_EQ(Contents(FDir.filePath("b.swf")), "FWS a");
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath("a.swf")));
}

TEST_F(EntryPropsTest, FailedRenameKeepsEverything) {
    // A folder that does not exist, and a name of blanks only (the folder itself).
    for (const char* typed : {"no-such-folder/x.swf", "   "}) {
        TEntryInfo* entry = Entry("keep.swf", "FWS keep");
        TEntryPropsForm& d = Dialog(entry);
        d.FNEdit->setText(typed);
        TBoxSeen seen;
        AnswerNextBox(QMessageBox::Ok, &seen);
        EXPECT_FALSE(PressOk()) << typed;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(seen.Icon, QMessageBox::Critical);
        EXPECT_EQ(seen.Caption, "Error");
        // Only a non-empty message is required, not its wording.
        EXPECT_FALSE(seen.Text.isEmpty());
        EXPECT_EQ(entry->Path(), FDir.filePath("keep.swf"));
        EXPECT_EQ(Contents(FDir.filePath("keep.swf")), "FWS keep");
    }
}

TEST_F(EntryPropsTest, EveryTextPassesTheTranslationHook) {
    QStringList keys;
    InstallFormLoadingHooks(
        [&keys](QObject* object, const QString& property, const QString& value) {
            const bool form = qobject_cast<TEntryPropsForm*>(object) != nullptr;
            keys << (form ? QString("EntryPropsForm") : object->objectName()) + "." + property;
            return "<" + value + ">";
        },
        [](QObject*, bool) {});
    TEntryPropsForm d;
    // The hooks are removed right after construction; the texts checked below are the ones set
    // while the form was built.
    RemoveFormLoadingHooks();
    EXPECT_EQ(keys, QStringList({"EntryPropsForm.Caption", "Label1.Caption", "TitleLabel.Caption",
                                 "FNLabel.Caption", "LinkButton.Hint", "DescLabel.Caption",
                                 "ExecCheckBox.Caption", "WaitCheckBox.Caption", "OkButton.Caption",
                                 "CancelButton.Caption"}));
    EXPECT_EQ(d.windowTitle(), "<Edit playlist entry>");
    EXPECT_EQ(d.TitleLabel->text(), "<Title:>");
    EXPECT_EQ(d.LinkButton->toolTip(), "<Link Title and Filename>");
}

TEST_F(EntryPropsTest, ShippedLanguageFileTranslatesTheDialog) {
    ASSERT_TRUE(LoadLanguageFrom(ZT_SOURCE_DIR "/language", "german.lng"));
    TEntryPropsForm d;
    // The language is unloaded once the dialog exists. The translated texts set at construction
    // stay on its controls.
    UnloadLanguage();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Eintrag der Wiedergabeliste bearbeiten"));
    EXPECT_EQ(d.FNLabel->text(), "Dateiname:");
    EXPECT_EQ(d.CancelButton->text(), "Abbrechen");
}

} // namespace
