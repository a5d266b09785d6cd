// The options dialog on its own: its pages, the translation of its texts, and the rules of the
// colour, language and snapshot pages.

#include "app/AppState.h"
#include "i18n/LoadLang.h"
#include "options/OptionsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns only from this helper, so a failed open skips the write while the test goes
// on. The file is closed when f goes out of scope.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Closes the next error box and keeps its text.
QString CloseNextBox(const std::function<void()>& action) {
    // action blocks while the box is open, so the 10 ms timer fires inside the box's own event
    // loop. It reads and clicks OK on whatever QMessageBox is then the active modal widget. If no
    // box appears, the text stays empty, and the timer stops when it is destroyed here.
    QString text;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.start(10);
    action();
    return text;
}

// Each test gets a new dialog over a reset AppState and a temporary language folder. Its folder
// picker records how often and from which start it ran. It answers with FPickerAnswer and reports
// success only when that answer isn't empty.
class OptionsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        AppState() = TAppState();
        FForm = std::make_unique<TOptionsForm>();
        FForm->LanguageFolder = FDir.path() + "/";
        FForm->BrowseForFolder = [this](QWidget*, const QString& start, QString& folder) {
            ++FPickerRuns;
            FPickerStart = start;
            folder = FPickerAnswer;
            return !FPickerAnswer.isEmpty();
        };
    }
    // Unloads any language a test loaded, so its texts don't reach the next test's dialogs.
    void TearDown() override { UnloadLanguage(); }
    void SelectNode(int index) {
        FForm->NavTreeView->setCurrentItem(FForm->NavTreeView->topLevelItem(index));
    }

    QTemporaryDir FDir;
    std::unique_ptr<TOptionsForm> FForm;
    int FPickerRuns = 0;
    QString FPickerStart, FPickerAnswer;
};

TEST_F(OptionsFormTest, PagesFollowTheTree) {
    TOptionsForm& f = *FForm;
    EXPECT_EQ(f.windowTitle(), "Zentrope options");
    EXPECT_EQ(f.size(), QSize(592, 394));
    ASSERT_EQ(f.NavTreeView->topLevelItemCount(), 4);
    EXPECT_EQ(f.NavTreeView->topLevelItem(1)->text(0), "International Settings");
    // The snapshot folder button takes its caption from the colour button, and the translation
    // test shows it follows that button's translated text too.
    EXPECT_EQ(f.SnapFolderButton->text(), f.ChangeColorButton->text());
    EXPECT_EQ(f.SnapFormatBox->count(), 2);
    // No snapshot format is chosen before the snapshot page has been shown.
    EXPECT_EQ(f.SnapFormatBox->currentIndex(), -1);
    EXPECT_TRUE(f.OpenInSameButton->isChecked());
    EXPECT_TRUE(f.OKButton->isDefault());

    f.show();
    EXPECT_EQ(f.PC->currentWidget(), f.GenTabSheet);
    // The nodes are visited out of order, so a page picked by visiting order instead of by node
    // would fail.
    const struct {
        int node;
        QWidget* page;
    } pages[] = {
        {2, f.ColorTabSheet}, {3, f.SnapTabSheet}, {1, f.LangTabSheet}, {0, f.GenTabSheet}};
    for (const auto& p : pages) {
        SelectNode(p.node);
        EXPECT_EQ(f.PC->currentWidget(), p.page) << p.node;
    }

    // Releasing the mouse over the label toggles the check box.
    EXPECT_FALSE(f.SWFBox->isChecked());
    // Pressing and releasing over the label is enough to toggle the box, without touching the box
    // itself.
    QTest::mouseClick(f.SwfAssocLabel, Qt::LeftButton);
    EXPECT_TRUE(f.SWFBox->isChecked());
}

// The [OptionsForm] section sets only a few keys. Anything it lacks, such as tree node 2, keeps
// its English text.
TEST_F(OptionsFormTest, TranslatedAsItIsBuilt) {
    WriteText(FDir.filePath("test.lng"),
              "[Lang]\nName=Test\n[OptionsForm]\nOptionsForm.Caption=Einstellungen\n"
              "NavTreeView.items.3=Bildschirmfotos\nChangeColorButton.Caption=Andern..\n"
              "OpenInNewButton.Caption=Einen neuen Spieler fur jede Datei offnen, die gespielt "
              "wird, und zwar immer und ueberall\n");
    ASSERT_TRUE(LoadLanguageFrom(FDir.path() + "/", "test.lng"));
    TOptionsForm f;
    EXPECT_EQ(f.windowTitle(), "Einstellungen");
    EXPECT_EQ(f.NavTreeView->topLevelItem(3)->text(0), "Bildschirmfotos");
    EXPECT_EQ(f.NavTreeView->topLevelItem(2)->text(0), "Colors");
    EXPECT_EQ(f.SnapFolderButton->text(), "Andern..");

    // The long caption makes both open options one point smaller.
    const qreal before = f.OpenInSameButton->font().pointSizeF();
    f.show();
    EXPECT_EQ(f.OpenInSameButton->font().pointSizeF(), before - 1);
    EXPECT_EQ(f.OpenInNewButton->font().pointSizeF(), before - 1);
}

TEST_F(OptionsFormTest, BackgroundChoices) {
    TOptionsForm& f = *FForm;
    // −1 stands for the default movie colour. It disables both the colour button and the preview.
    f.SetBackgroundChoice(-1);
    EXPECT_TRUE(f.DefColorRB->isChecked());
    EXPECT_FALSE(f.ChangeColorButton->isEnabled());
    EXPECT_FALSE(f.ColorPreviewPanel->isEnabled());
    EXPECT_EQ(f.BackgroundChoice(), -1);
    // "Custom color" with the preview never changed gives black.
    f.CustomColorRB->click();
    EXPECT_TRUE(f.ChangeColorButton->isEnabled());
    EXPECT_EQ(f.BackgroundChoice(), 0);

    // A custom colour is a 0xRRGGBB value: 0x123456 is offered to the picker as red 0x12, green
    // 0x34 and blue 0x56.
    f.SetBackgroundChoice(0x123456);
    EXPECT_TRUE(f.CustomColorRB->isChecked());
    EXPECT_EQ(f.BackgroundChoice(), 0x123456);

    QColor offered;
    // The stub records the colour it is offered. Because it returns true, the colour it sets,
    // 0xff8000, becomes the choice.
    f.ChooseColor = [&](QWidget*, QColor& c) {
        offered = c;
        c = QColor(0xff, 0x80, 0x00);
        return true;
    };
    f.ChangeColorButton->click();
    EXPECT_EQ(offered, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(f.BackgroundChoice(), 0xff8000);
    // Cancel keeps the preview.
    f.ChooseColor = [](QWidget*, QColor& c) {
        c = Qt::white;
        return false;
    };
    f.ChangeColorButton->click();
    EXPECT_EQ(f.BackgroundChoice(), 0xff8000);
}

TEST_F(OptionsFormTest, LanguageList) {
    WriteText(FDir.filePath("deutsch.lng"),
              "[Lang]\nCode=de\nName=Deutsch\nAuthor=Team\nVersion=2\n");
    TOptionsForm& f = *FForm;
    // The stored name's case differs from the file on disk, yet deutsch.lng is still selected, so
    // file names are matched ignoring case.
    f.CurrentLangFile = "DEUTSCH.lng";
    f.show();
    // Until the language page is shown, its list is not filled and the selection reads "-1".
    EXPECT_EQ(f.SelectedLanguageFile(), "-1");
    SelectNode(1);
    ASSERT_EQ(f.LangBox->count(), 2);
    EXPECT_EQ(f.LangBox->itemText(0), "Deutsch");
    // The built-in English entry follows the files found and stands for an empty file name.
    EXPECT_EQ(f.LangBox->itemText(1), "English (default)");
    EXPECT_EQ(f.SelectedLanguageFile(), "deutsch.lng");
    EXPECT_EQ(f.AuthLabel->text(), "Team");
    EXPECT_EQ(f.DLabel->text(), "??");
    f.LangBox->setCurrentIndex(1);
    EXPECT_EQ(f.SelectedLanguageFile(), "");
    EXPECT_EQ(f.FLabel->text(), "(no file)");
    EXPECT_EQ(f.AuthLabel->text(), "Quorvel");
}

TEST_F(OptionsFormTest, SnapshotPageTakenOverAtOk) {
    const QString made = FDir.filePath("new/deeper");
    const struct {
        const char* name;
        bool showPage;
        bool chooseFolder; // click "Folder:"
        QString typed;     // typed into the edit field after that (null: nothing typed)
        bool askAtEnd;
        TSnapshotOptions expected;
    } cases[] = {
        {"page never shown", false, false, QString(), true, {0, "/old", false}},
        {"folder picker cancelled", true, true, QString(), false, {0, "", true}},
        {"typed folder made, ask kept", true, false, made, true, {0, made, true}},
    };
    // Each case gets a fresh dialog whose picker always cancels. When the page is shown, Snapshot
    // first holds format 0, no folder and Ask. A page never shown leaves the old settings at OK,
    // even though askAtEnd is set. A cancelled picker still enables the folder edit but leaves the
    // folder empty and Ask on. A typed folder is created at OK and kept alongside Ask.
    for (const auto& c : cases) {
        TOptionsForm f;
        f.BrowseForFolder = [this](QWidget*, const QString&, QString&) {
            ++FPickerRuns;
            return false;
        };
        f.Snapshot = {0, "/old", false};
        if (c.showPage) {
            f.Snapshot = {0, "", true};
        }
        f.show();
        // Counting starts only after show, so the check sees just the picker runs caused by the
        // folder option.
        FPickerRuns = 0;
        if (c.showPage) {
            f.NavTreeView->setCurrentItem(f.NavTreeView->topLevelItem(3));
            EXPECT_EQ(f.SnapFormatBox->currentIndex(), 0) << c.name;
            EXPECT_TRUE(f.SnapAskRB->isChecked()) << c.name;
            EXPECT_FALSE(f.SnapFolderEdit->isEnabled()) << c.name;
        }
        if (c.chooseFolder) {
            f.SnapFolderRB->click();
            EXPECT_EQ(FPickerRuns, 1) << c.name;
            EXPECT_TRUE(f.SnapFolderEdit->isEnabled()) << c.name;
        }
        if (!c.typed.isNull())
            f.SnapFolderEdit->setText(c.typed);
        if (c.askAtEnd && c.showPage)
            f.SnapAskRB->click();
        f.OKButton->click();
        EXPECT_EQ(f.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(f.Snapshot.Format, c.expected.Format) << c.name;
        EXPECT_EQ(f.Snapshot.Folder, c.expected.Folder) << c.name;
        EXPECT_EQ(f.Snapshot.Ask, c.expected.Ask) << c.name;
    }
    // The typed folder and its missing parent "new" exist only because OK created them.
    EXPECT_TRUE(QFileInfo(made).isDir());
}

TEST_F(OptionsFormTest, FolderThatCannotBeMadeKeepsTheDialogOpen) {
    WriteText(FDir.filePath("plainfile"), "x");
    const struct {
        const char* typed;
        bool pageSelected;
    } cases[] = {
        {"relative/name", false},
        {"   ", false},
        {"", true}, // filled below: a folder below a plain file
    };
    for (const auto& c : cases) {
        TOptionsForm f;
        f.show();
        f.NavTreeView->setCurrentItem(f.NavTreeView->topLevelItem(3));
        f.SnapFolderRB->setChecked(true);
        // The third case's path is built here: a folder under a plain file can't be created.
        const QString typed =
            *c.typed ? QString::fromLatin1(c.typed) : FDir.filePath("plainfile/sub");
        f.SnapFolderEdit->setText(typed);
        // Node 0 is selected before OK, so the test can see whether a failure brings the snapshot
        // page back. That is expected only for the folder under a file, not for the relative or
        // blank names.
        f.NavTreeView->setCurrentItem(f.NavTreeView->topLevelItem(0));
        const QString error = CloseNextBox([&] { f.OKButton->click(); });
        EXPECT_FALSE(error.isEmpty()) << typed.toStdString();
        if (!c.pageSelected) {
            EXPECT_EQ(error, "Unable to create directory");
        }
        // After the error, OK is refused: the dialog stays open and no folder is taken over.
        EXPECT_TRUE(f.isVisible()) << typed.toStdString();
        EXPECT_EQ(f.PC->currentWidget() == f.SnapTabSheet, c.pageSelected) << typed.toStdString();
        EXPECT_EQ(f.Snapshot.Folder, "") << typed.toStdString();
    }
}

TEST_F(OptionsFormTest, ShippedTranslationsNameRealComponents) {
    // The build defines ZT_SOURCE_DIR as the source root, and the shipped .lng files are read from
    // its language folder.
    const QString folder = QStringLiteral(ZT_SOURCE_DIR "/language/");
    QStringList firstKeys;
    for (const char* file : {"german.lng", "french.lng", "spanish.lng", "russian.lng"}) {
        ASSERT_TRUE(LoadLanguageFrom(folder, file)) << file;
        QStringList keys;
        // Collects keys only from the [OptionsForm] section, whose header is matched ignoring
        // case. Any other bracketed header ends the section.
        bool inside = false;
        for (const QString& line : LanguageReader()->Lines()) {
            if (line.startsWith('[')) {
                inside = line.trimmed().compare("[OptionsForm]", Qt::CaseInsensitive) == 0;
            } else if (inside && line.contains('=')) {
                keys << line.section('=', 0, 0);
            }
        }
        // The first file's keys become the reference, so every file must list the same keys in the
        // same order.
        if (firstKeys.isEmpty())
            firstKeys = keys;
        EXPECT_EQ(keys, firstKeys) << file;
        TOptionsForm f;
        for (const QString& key : keys) {
            // The part before the first dot names the component, such as NavTreeView in
            // "NavTreeView.items.3". It must be the form itself or one of its children.
            const QString component = key.section('.', 0, 0);
            EXPECT_TRUE(component == "OptionsForm" || f.findChild<QObject*>(component))
                << file << " " << key.toStdString();
        }
        // The translation reaches the dialog.
        EXPECT_NE(f.NavTreeView->topLevelItem(2)->text(0), "Colors") << file;
        EXPECT_NE(f.DefColorRB->text(), "Default movie color") << file;
        UnloadLanguage();
    }
    // An empty or nearly empty reference list would let the per-key checks above pass with little
    // or nothing checked.
    EXPECT_GE(firstKeys.size(), 20);
}

} // namespace
