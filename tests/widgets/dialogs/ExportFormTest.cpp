// The export dialog over the engine plugin of this build: an export is written, Cancel during
// an export leaves neither the chosen file nor a temporary one, a failure is shown and leaves
// nothing, and without an exporter the dialog offers none.

#include "../../support/SwfBuilder.h"
#include "app/ShockwaveFlash.h"
#include "dialogs/ExportDlg.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The static loader keeps the plugin loaded across tests, and the cast yields null when the file
// is missing or is not a factory, which SetUp turns into a skip.
TFlashControlFactory* BuiltPlugin() {
    static QPluginLoader loader(QStringLiteral(ZT_BUILD_DIR "/plugins/libzentrope-swf.so"));
    return qobject_cast<TFlashControlFactory*>(loader.instance());
}

// A red square on a 64x48 stage, `frames` frames at 24 fps.
QString WriteMovie(const QTemporaryDir& dir, const QString& name, int frames) {
    using namespace swftest;
    // Shape 1 is a 400-unit red square placed at depth 1, and each frame is only a ShowFrame, so
    // every frame shows the same picture.
    ShapeBuilder shape(1);
    shape.Fill({255, 0, 0}).Rectangle(0, 0, 400, 400);
    std::vector<Bytes> tags = {shape.Tag(1), PlaceObject2({.depth = 1, .characterId = 1})};
    for (int i = 0; i < frames; ++i)
        tags.push_back(ShowFrame());
    const Bytes bytes =
        Movie({.width = 64, .height = 48, .frameRate = 24, .frameCount = uint16_t(frames)}, tags);
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

class ExportFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = BuiltPlugin();
        // A null from CreateExporter means this build has no exporter, so the test skips rather
        // than fails.
        if (!factory_ || !factory_->CreateExporter())
            GTEST_SKIP() << "engine plugin with export not built";
    }
    std::unique_ptr<TExportForm> MakeForm(const QString& movie) {
        auto form =
            std::make_unique<TExportForm>(factory_->CreateExporter(), movie, QSize(320, 240));
        // Failure messages are collected instead of shown, and any replace question is answered
        // yes, so no dialog blocks the test.
        form->ShowFailure = [this](QWidget*, const QString& text) { failures_ << text; };
        form->AskReplace = [](QWidget*, const QString&) { return true; };
        return form;
    }
    // Waits for the export to end (it reports through ExportEnded).
    static void WaitForEnd(TExportForm& form) {
        // Waits only while the export is running, since one that has already ended will not emit
        // the signal again; the two-minute limit makes a hung export fail the test.
        if (form.Running()) {
            QSignalSpy ended(&form, &TExportForm::ExportEnded);
            ASSERT_TRUE(ended.wait(120000));
        }
    }
    TFlashControlFactory* factory_ = nullptr;
    QTemporaryDir dir_;
    QStringList failures_;
};

TEST_F(ExportFormTest, WritesTheChosenFileWithTheMovieLengthProposed) {
    const QString movie = WriteMovie(dir_, "three.swf", 3);
    auto form = MakeForm(movie);
    EXPECT_EQ(form->FileEdit->text(), dir_.filePath("three.mp4"));
    // 3 frames at 24 fps is 0.125 s, which the length box shows as 0.1.
    EXPECT_DOUBLE_EQ(form->LengthEdit->value(), 0.1); // three frames at 24 fps, rounded
    // The first size offered is the movie's own stage, and the second is the size passed to the
    // form.
    EXPECT_TRUE(form->SizeBox->itemText(0).endsWith("(64x48)"));
    EXPECT_TRUE(form->SizeBox->itemText(1).endsWith("(320x240)"));
    // Pictures go to a folder named like the movie.
    form->FormatBox->setCurrentIndex(2);
    EXPECT_EQ(form->FileEdit->text(), dir_.filePath("three"));
    form->FormatBox->setCurrentIndex(0);
    form->LengthEdit->setValue(5); // the movie loops: five seconds of it

    QTest::mouseClick(form->ExportButton, Qt::LeftButton);
    EXPECT_TRUE(form->Running());
    WaitForEnd(*form);
    EXPECT_EQ(form->LastResult().Outcome, TMovieExporter::eoWritten)
        << form->LastResult().Error.toStdString();
    // Five seconds at the movie's 24 fps is 5 × 24 = 120 frames, although the movie has only
    // three.
    EXPECT_EQ(form->LastResult().Frames, 120);
    EXPECT_TRUE(QFile::exists(dir_.filePath("three.mp4")));
    // After a finished export, the cancel button becomes Close.
    EXPECT_EQ(form->CancelButton->text(), "Close");
    EXPECT_TRUE(form->StatusLabel->text().startsWith("Written: 120 frames"));
    EXPECT_TRUE(failures_.isEmpty());
}

TEST_F(ExportFormTest, CancelLeavesNoFileUnderTheChosenNameNorBesideIt) {
    // One frame: a minute by default, at 1080p, long enough to be cancelled on its way.
    const QString movie = WriteMovie(dir_, "still.swf", 1);
    // Format 0 writes one file and format 2 a folder of pictures, and both must clean up after a
    // cancel.
    for (int format : {0, 2}) {
        auto form = MakeForm(movie);
        form->FormatBox->setCurrentIndex(format);
        form->SizeBox->setCurrentIndex(3);
        // The path is read before starting, so the check below looks at the exact name the export
        // used.
        const QString output = form->OutputPath();
        ASSERT_TRUE(form->StartExport());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form->StatusLabel->text().startsWith("Frame "); }, 60000));
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        WaitForEnd(*form);
        EXPECT_EQ(form->LastResult().Outcome, TMovieExporter::eoCancelled) << format;
        EXPECT_FALSE(QFile::exists(output)) << format;
        // Only the movie may remain in the folder, hidden entries included, so no partial or
        // temporary output survives next to the chosen name.
        EXPECT_EQ(
            QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"still.swf"})
            << format;
        EXPECT_TRUE(form->ExportButton->isEnabled());
        EXPECT_TRUE(failures_.isEmpty());
    }
}

TEST_F(ExportFormTest, AFailureIsShownAndLeavesNothing) {
    const QString movie = WriteMovie(dir_, "m.swf", 2);
    auto form = MakeForm(movie);
    // The folder "gone" does not exist, so the export fails when it writes to that path.
    form->FileEdit->setText(dir_.filePath("gone/m.mp4"));
    ASSERT_TRUE(form->StartExport());
    WaitForEnd(*form);
    EXPECT_EQ(form->LastResult().Outcome, TMovieExporter::eoFailed);
    ASSERT_EQ(failures_.size(), 1);
    // The shown text starts with a fixed prefix and then carries the exporter's own reason.
    EXPECT_TRUE(failures_[0].startsWith("The export failed: "));
    EXPECT_TRUE(failures_[0].contains("does not exist")) << failures_[0].toStdString();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"m.swf"});
}

TEST(ExportFormWithout, NoExporterOffersNoExport) {
    // With no exporter the form is still built, but it disables Export, says why, and StartExport
    // returns false.
    TExportForm form(nullptr, QStringLiteral("/nowhere/m.swf"), QSize());
    EXPECT_FALSE(form.ExportButton->isEnabled());
    EXPECT_EQ(form.StatusLabel->text(), "This build of the player cannot export movies.");
    EXPECT_FALSE(form.StartExport());
}

} // namespace
