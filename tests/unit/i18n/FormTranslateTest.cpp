#include "i18n/FormTranslate.h"

#include "LangTestSupport.h"
#include "controls/Command.h"
#include "controls/FormBuilder.h"
#include "i18n/LoadLang.h"
#include "i18n/TranslateComponent.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

class TSampleForm : public QMainWindow {
    Q_OBJECT
};

class TLinkedForm : public QDialog {
    Q_OBJECT
};

namespace {

const char* const SampleLanguage = "[Lang]\n"
                                   "Code=de\n"
                                   "[SampleForm]\n"
                                   "SampleForm.Caption=Probe\n"
                                   "opencmd.caption=\xC3\x96"
                                   "ffnen\n" // keys match in any letter case
                                   "FileMI.Caption=&Datei\n"
                                   "N1.Caption=Trenner\n"
                                   "TotalLabel.Caption=von 100\n"
                                   "StatusLabel.Hint=\n"
                                   "PlayListView.items.0=Titel\n"
                                   "Lang.0=Not used\n"
                                   "PlayingState=\"Spielt\"\n"
                                   "CantOpen=\"Kann \"%s\" nicht \xC3\xB6"
                                   "ffnen.\"\n"
                                   "[LinkedForm]\n"
                                   "@=SampleForm\n"
                                   "LinkedForm.Caption=\xC3\x9C"
                                   "ber\n"
                                   "TitleLabel.Caption=OPEN\n"
                                   "OtherLabel.Caption=OTHER\n";

class FormTranslateTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        WriteFile(dir, QStringLiteral("de.lng"), SampleLanguage);
        ASSERT_TRUE(LoadLanguageFrom(Folder(dir), QStringLiteral("de.lng")));
    }
    void TearDown() override { UnloadLanguage(); }

    QTemporaryDir dir;
};

// The text a component ends up with once the builder has passed it through the hooks.
QString Stored(TFormBuilder& b, QObject* object, const char* property, const char* value) {
    QString stored;
    b.Text(object, QString::fromLatin1(property), QString::fromUtf8(value),
           [&stored](const QString& v) { stored = v; });
    return stored;
}

TEST_F(FormTranslateTest, MainWindowTextsAndMessageTable) {
    TSampleForm form;
    TFormBuilder b(&form, QStringLiteral("SampleForm"));
    EXPECT_EQ(Stored(b, &form, "Caption", "Zentrope"), QStringLiteral("Probe"));

    auto* lang = b.Begin(new TTranslateComponent(&form), QStringLiteral("Lang"));
    lang->SetItems(b.Lines(lang, TTranslateComponent::BuiltInLines()));
    EXPECT_EQ(lang->Items(), TTranslateComponent::BuiltInLines()); // lines come back unchanged
    b.End();
    // Refilled from the section's message lines; keys it lacks now show as bare keys.
    EXPECT_EQ(lang->Items(), (QStringList{QStringLiteral("PlayingState=Spielt"),
                                          QStringLiteral("CantOpen=Kann \"%s\" nicht öffnen.")}));
    EXPECT_EQ(lang->TranslateString(QStringLiteral("playingstate")), QStringLiteral("Spielt"));
    EXPECT_EQ(lang->TranslateString(QStringLiteral("PausedState")), QStringLiteral("PausedState"));

    auto* commands = b.Begin(new TCommandList(&form), QStringLiteral("MovieActionList"));
    TCommand* open = b.Begin(commands->Add(QStringLiteral("OpenCmd")), QStringLiteral("OpenCmd"));
    EXPECT_EQ(Stored(b, open, "Caption", "Open"), QStringLiteral("Öffnen"));
    b.End();
    b.End();

    auto* menuBar = b.Begin(new QMenuBar(&form), QStringLiteral("MainMenu"));
    auto* file = b.Begin(new QMenu(menuBar), QStringLiteral("FileMI"));
    EXPECT_EQ(Stored(b, file, "Caption", "&File"), QStringLiteral("&Datei"));
    // The menu item bound to the command shows the command's caption, never its own.
    EXPECT_EQ(Stored(b, open->Action(), "Caption", "Open"), QStringLiteral("Open"));
    QAction* separator = b.Begin(file->addSeparator(), QStringLiteral("N1"));
    EXPECT_EQ(Stored(b, separator, "Caption", "-"), QStringLiteral("-")); // no letters
    b.End();
    b.End();
    b.End();

    auto* total = b.Begin(new QLabel(&form), QStringLiteral("TotalLabel"));
    EXPECT_EQ(Stored(b, total, "Caption", "/ 100"), QStringLiteral("/ 100"));
    b.End();
    auto* status = b.Begin(new QLabel(&form), QStringLiteral("StatusLabel"));
    EXPECT_EQ(Stored(b, status, "Hint", "Player status"), QString()); // empty is a translation
    b.End();
    auto* view = b.Begin(new QLabel(&form), QStringLiteral("PlayListView"));
    // A value stored inside the component carries no name: the current component's is used.
    QObject column;
    EXPECT_EQ(Stored(b, &column, "items.0", "Name"), QStringLiteral("Titel"));
    EXPECT_EQ(Stored(b, view, "items.1", "Size"), QStringLiteral("Size"));
    b.End();
}

TEST_F(FormTranslateTest, LinkedSectionAndMissingSection) {
    TLinkedForm form;
    TFormBuilder b(&form, QStringLiteral("LinkedForm"));
    EXPECT_EQ(Stored(b, &form, "Caption", "About"), QStringLiteral("Über"));
    const struct {
        const char* name;
        const char* english;
        const char* expected;
    } cases[] = {
        {"FileMI", "&File", "&Datei"},  // only the linked section has it
        {"TitleLabel", "Open", "Open"}, // same up to case: the link is asked, lacks it
        {"OtherLabel", "Other", "Other"},
        {"OpenCmd", "Open", "Öffnen"}, // not in its own section: the link has it
        {"Unknown", "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        auto* label = b.Begin(new QLabel(&form), QString::fromLatin1(c.name));
        EXPECT_EQ(Stored(b, label, "Caption", c.english), QString::fromUtf8(c.expected)) << c.name;
        b.End();
    }
    // A section without message lines empties the table.
    auto* lang = b.Begin(new TTranslateComponent(&form), QStringLiteral("Lang"));
    lang->SetItems(TTranslateComponent::BuiltInLines());
    b.End();
    EXPECT_TRUE(lang->Items().isEmpty());
}

TEST_F(FormTranslateTest, EnglishWhereNothingApplies) {
    // A form whose section the file lacks keeps its English texts and messages.
    QMainWindow plain;
    {
        TFormBuilder b(&plain, QStringLiteral("MainWindow"));
        EXPECT_EQ(Stored(b, &plain, "Caption", "Zentrope"), QStringLiteral("Zentrope"));
        auto* lang = b.Begin(new TTranslateComponent(&plain), QStringLiteral("Lang"));
        lang->SetItems(TTranslateComponent::BuiltInLines());
        b.End();
        EXPECT_EQ(lang->Items(), TTranslateComponent::BuiltInLines());
    }
    // A component outside any form, and no language at all.
    QObject loose;
    loose.setObjectName(QStringLiteral("OpenCmd"));
    EXPECT_EQ(TranslateFormValue(&loose, QStringLiteral("Caption"), QStringLiteral("Open")),
              QStringLiteral("Open"));
    UnloadLanguage();
    TSampleForm form;
    TFormBuilder b(&form, QStringLiteral("SampleForm"));
    EXPECT_EQ(Stored(b, &form, "Caption", "Zentrope"), QStringLiteral("Zentrope"));
}

} // namespace

#include "FormTranslateTest.moc"
