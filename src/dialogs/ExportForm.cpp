// The export dialog: its components, the choices turned into settings, and the worker thread.

#include "dialogs/ExportDlg.h"

#include "app/AppState.h"
#include "controls/FormBuilder.h"
#include "i18n/TranslateComponent.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The formats in the order of FormatBox, with the extension of their files.
struct TFormatChoice {
    // Passed to FormatAvailable and written into TSettings::Format through FormatName.
    const char* name;
    const char* extension; // empty: a folder of pictures
};
// The three rows built in BuildForm must keep this order and count; FormatName and FormatBoxChange
// clamp the row index to 0..2 before indexing.
constexpr TFormatChoice Formats[] = {{"mp4", ".mp4"}, {"webm", ".webm"}, {"png", ""}};

// SizeBox: the movie's, the window's, 720p, 1080p.
enum { szMovie, szWindow, sz720, sz1080 };

// The suffix appended to a size row: QSize(550, 400) gives " (550x400)".
QString SizeText(QSize s) {
    return QStringLiteral(" (%1x%2)").arg(s.width()).arg(s.height());
}

} // namespace

// Builds the widgets first, then reads the movie's info through the exporter. Without an exporter,
// or when the read fails, the status label shows why and Export stays disabled, while the rest of
// the form is still filled from defaults.
TExportForm::TExportForm(std::unique_ptr<TMovieExporter> exporter, const QString& movie,
                         QSize windowSize, QWidget* parent)
    : QDialog(parent), FExporter(std::move(exporter)), FMovie(movie), FWindowSize(windowSize) {
    // ShowFailure and AskReplace are assignable members, so other handlers can be put in their
    // place; by default both use message boxes titled with the application title.
    ShowFailure = [](QWidget* owner, const QString& text) {
        QMessageBox::critical(owner, AppState().ApplicationTitle, text);
    };
    AskReplace = [](QWidget* owner, const QString& text) {
        return QMessageBox::question(owner, AppState().ApplicationTitle, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    BuildForm();

    QString error;
    if (!FExporter) {
        StatusLabel->setText(FNoExportText);
        ExportButton->setEnabled(false);
    } else if (!FExporter->ReadMovieInfo(FMovie, FInfo, error)) {
        StatusLabel->setText(error);
        ExportButton->setEnabled(false);
    }
    // A stage size left invalid (no exporter, or a failed read) is shown as 550x400.
    if (!FInfo.Stage.isValid())
        FInfo.Stage = QSize(550, 400);
    SizeBox->setItemText(szMovie, SizeBox->itemText(szMovie) + SizeText(FInfo.Stage));
    SizeBox->setItemText(szWindow, SizeBox->itemText(szWindow) + SizeText(FWindowSize));
    // Without a usable window size, the window's row stays listed but cannot be picked.
    if (!FWindowSize.isValid() || FWindowSize.isEmpty())
        qobject_cast<QStandardItemModel*>(SizeBox->model())->item(szWindow)->setEnabled(false);
    // The proposed length is the movie's default when it is positive, else 60 seconds; StartExport
    // compares against the same value.
    LengthEdit->setValue(FInfo.DefaultSeconds > 0 ? FInfo.DefaultSeconds : 60);

    // Formats this build cannot write are shown disabled, with the reason as their tip.
    auto* model = qobject_cast<QStandardItemModel*>(FormatBox->model());
    // Expects the box to have as many rows as Formats. Without an exporter nothing is disabled,
    // since Export is already off.
    for (int i = 0; i < FormatBox->count(); ++i) {
        QString reason;
        if (FExporter &&
            !FExporter->FormatAvailable(QString::fromLatin1(Formats[i].name), reason)) {
            model->item(i)->setEnabled(false);
            model->item(i)->setToolTip(reason);
            // A disabled current row is replaced by row 2 (png); the index change calls
            // FormatBoxChange, which returns at once here because FileEdit is still empty.
            if (FormatBox->currentIndex() == i)
                FormatBox->setCurrentIndex(2);
        }
    }

    // The video beside the movie when its folder takes files, else in the user's videos.
    const QFileInfo movieInfo(FMovie);
    // Falls back from the movie's folder to the user's videos folder, and then to the home folder.
    QString folder = movieInfo.absolutePath();
    if (!QFileInfo(folder).isWritable()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (!QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    // completeBaseName drops only the last suffix, so "clip.v2.swf" yields "clip.v2";
    // FormatBoxChange then adds the format's extension.
    FileEdit->setText(QDir(folder).filePath(movieInfo.completeBaseName()));
    FormatBoxChange();
}

// A running export is asked to stop through FCancel, which the progress callback hands back to
// Run; wait blocks until the thread has ended, so it no longer touches this dialog.
TExportForm::~TExportForm() {
    if (FWorker) {
        FCancel = true;
        FWorker->wait();
        delete FWorker;
    }
}

// Each visible text goes through the form builder under a property name, with its English default.
// Texts that code uses later are kept in fields rather than in widgets.
void TExportForm::BuildForm() {
    TFormBuilder b(this, QStringLiteral("ExportForm"));
    b.Text(this, QStringLiteral("Caption"), QStringLiteral("Export video"),
           [this](const QString& v) { setWindowTitle(v); });
    // Binds a translatable text to a field. The callback captures the field by reference, and the
    // field outlives the builder.
    auto text = [&](const char* property, const char* value, QString& field) {
        b.Text(this, QString::fromLatin1(property), QString::fromUtf8(value),
               [&field](const QString& v) { field = v; });
    };
    text("NoExportText", "This build of the player cannot export movies.", FNoExportText);
    text("FailedText", "The export failed: %s", FFailedText);
    text("DoneText", "Written: %d frames, %s seconds.", FDoneText);
    text("CancelledText", "Cancelled: nothing was written.", FCancelledText);
    text("FrameText", "Frame %d of %d", FFrameText);
    text("CloseText", "Close", FCloseText);
    text("MovieSizeText", "The movie's", FMovieSizeText);
    text("WindowSizeText", "The window's", FWindowSizeText);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Creates a translatable label and returns it, so it can be a buddy and a form row.
    auto label = [&](const QString& name, const QString& caption) {
        auto* l = b.Begin(new QLabel(this), name);
        b.Text(l, QStringLiteral("Caption"), caption, [l](const QString& v) { l->setText(v); });
        b.End();
        return l;
    };

    FormatLabel = label(QStringLiteral("FormatLabel"), QStringLiteral("&Format:"));
    FormatBox = b.Begin(new QComboBox(this), QStringLiteral("FormatBox"));
    FormatBox->addItems(b.Lines(FormatBox, {QStringLiteral("MP4 video (H.264, AAC)"),
                                            QStringLiteral("WebM video (VP9, Opus)"),
                                            QStringLiteral("PNG pictures in a folder")}));
    b.End();
    FormatLabel->setBuddy(FormatBox);
    form->addRow(FormatLabel, FormatBox);

    SizeLabel = label(QStringLiteral("SizeLabel"), QStringLiteral("&Size:"));
    SizeBox = b.Begin(new QComboBox(this), QStringLiteral("SizeBox"));
    // The first two rows take their captions from fields filled above, so those text() calls must
    // run first; the constructor later appends the sizes.
    SizeBox->addItems(
        b.Lines(SizeBox, {FMovieSizeText, FWindowSizeText, QStringLiteral("720p (1280x720)"),
                          QStringLiteral("1080p (1920x1080)")}));
    b.End();
    SizeLabel->setBuddy(SizeBox);
    form->addRow(SizeLabel, SizeBox);

    LengthLabel = label(QStringLiteral("LengthLabel"), QStringLiteral("&Length in seconds:"));
    LengthEdit = b.Add(new QDoubleSpinBox(this), QStringLiteral("LengthEdit"));
    // The range runs from a tenth of a second up to a day. One decimal matches the 0.05 tolerance
    // in StartExport.
    LengthEdit->setRange(0.1, 24 * 3600);
    LengthEdit->setDecimals(1);
    LengthLabel->setBuddy(LengthEdit);
    form->addRow(LengthLabel, LengthEdit);
    LengthHint = label(QStringLiteral("LengthHint"),
                       QStringLiteral("A movie that stops on its last frame ends sooner."));
    LengthHint->setWordWrap(true);
    form->addRow(QString(), LengthHint);

    FileLabel = label(QStringLiteral("FileLabel"), QStringLiteral("Save &to:"));
    auto* fileRow = new QHBoxLayout;
    FileEdit = b.Add(new QLineEdit(this), QStringLiteral("FileEdit"));
    FileEdit->setMinimumWidth(320);
    BrowseButton = b.Begin(new QPushButton(this), QStringLiteral("BrowseButton"));
    b.Text(BrowseButton, QStringLiteral("Caption"), QStringLiteral("&Browse..."),
           [this](const QString& v) { BrowseButton->setText(v); });
    b.End();
    fileRow->addWidget(FileEdit);
    fileRow->addWidget(BrowseButton);
    FileLabel->setBuddy(FileEdit);
    form->addRow(FileLabel, fileRow);

    ProgressBar = b.Add(new QProgressBar(this), QStringLiteral("ProgressBar"));
    // A range of 0..1 at 0 shows an empty bar until ShowProgress learns the frame count.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    StatusLabel = b.Add(new QLabel(this), QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ExportButton = b.Begin(new QPushButton(this), QStringLiteral("ExportButton"));
    b.Text(ExportButton, QStringLiteral("Caption"), QStringLiteral("&Export"),
           [this](const QString& v) { ExportButton->setText(v); });
    b.End();
    ExportButton->setDefault(true);
    CancelButton = b.Begin(new QPushButton(this), QStringLiteral("CancelButton"));
    b.Text(CancelButton, QStringLiteral("Caption"), QStringLiteral("Cancel"),
           [this](const QString& v) { FCancelText = v; });
    b.End();
    CancelButton->setText(FCancelText);
    buttons->addWidget(ExportButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    // Progress is polled every 100 ms from the atomics the worker writes, rather than signalled
    // for each frame.
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(100);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
    connect(FormatBox, &QComboBox::currentIndexChanged, this, [this] { FormatBoxChange(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { StartExport(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

// Clamping maps an empty box (index -1) to mp4 and keeps the index inside Formats.
QString TExportForm::FormatName() const {
    return QString::fromLatin1(Formats[qBound(0, FormatBox->currentIndex(), 2)].name);
}

// cleanPath turns native separators into '/' and removes redundant parts, so a Windows path with
// backslashes comes back with forward slashes; StartExport compares this form with FConfirmed.
QString TExportForm::OutputPath() const {
    return QDir::cleanPath(FileEdit->text().trimmed());
}

// The file's extension follows the format; pictures go to a folder of the same base name.
void TExportForm::FormatBoxChange() {
    const QString path = OutputPath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // Every known extension is stripped, in the order of Formats, before the current one is added:
    // "clip.mp4" switched to webm becomes "clip.webm", and switched to png becomes "clip", the
    // folder for the pictures.
    QString base = info.fileName();
    for (const TFormatChoice& f : Formats)
        if (*f.extension && base.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive))
            base.chop(int(qstrlen(f.extension)));
    const QString extension =
        QString::fromLatin1(Formats[qBound(0, FormatBox->currentIndex(), 2)].extension);
    FileEdit->setText(QDir(info.path()).filePath(base + extension));
}

// For pictures a folder is picked, starting in the parent of the current path; for videos, a file
// name.
void TExportForm::BrowseButtonClick() {
    QString chosen;
    if (FormatName() == QLatin1String("png")) {
        chosen = QFileDialog::getExistingDirectory(this, QString(), QFileInfo(OutputPath()).path());
    } else {
        chosen = QFileDialog::getSaveFileName(this, QString(), OutputPath());
        // Set even when the dialog is cancelled, in which case it is empty.
        FConfirmed = chosen; // the file dialog asked about replacing it
    }
    if (!chosen.isEmpty())
        FileEdit->setText(QDir::toNativeSeparators(chosen));
}

// Cancel is left out, so it stays usable as the way to stop a running export.
void TExportForm::SetInputsEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(FormatBox), static_cast<QWidget*>(SizeBox),
                       static_cast<QWidget*>(LengthEdit), static_cast<QWidget*>(FileEdit),
                       static_cast<QWidget*>(BrowseButton), static_cast<QWidget*>(ExportButton)})
        w->setEnabled(enabled);
}

// Returns false without starting when an export already runs, there is no exporter, Export is
// disabled, the path is empty, or the user declines to replace the file.
bool TExportForm::StartExport() {
    // The enabled check also blocks calls while the inputs are disabled during an export, or after
    // a failed movie read.
    if (FWorker || !FExporter || !ExportButton->isEnabled())
        return false;
    TMovieExporter::TSettings settings;
    settings.Movie = FMovie;
    settings.Output = OutputPath();
    settings.Format = FormatName();
    // The length proposed (shown rounded) stands for the whole movie.
    const double proposed = FInfo.DefaultSeconds > 0 ? FInfo.DefaultSeconds : 60;
    // Only a changed length is passed on; otherwise Seconds keeps its default. A default of 12.34
    // shows as 12.3, a difference of 0.04, so nothing is set; typing 12.4 gives 0.06 and sets
    // 12.4.
    if (qAbs(LengthEdit->value() - proposed) >= 0.05)
        settings.Seconds = LengthEdit->value();
    // The movie's own row, and any other index, leaves Size at its default.
    switch (SizeBox->currentIndex()) {
    case szWindow:
        settings.Size = FWindowSize;
        break;
    case sz720:
        settings.Size = QSize(1280, 720);
        break;
    case sz1080:
        settings.Size = QSize(1920, 1080);
        break;
    default:
        break; // the stage's own size
    }
    if (settings.Output.isEmpty())
        return false;
    const QFileInfo target(settings.Output);
    // Picture folders are never asked about, and a video path already confirmed in the save dialog
    // is not asked about twice.
    if (settings.Format != QLatin1String("png") && target.exists() &&
        settings.Output != QDir::cleanPath(FConfirmed)) {
        QString question = TranslateString(QStringLiteral("ReplaceQ"));
        question.replace(QStringLiteral("%s"), target.fileName());
        if (!AskReplace(this, question))
            return false;
    }

    // State from an earlier run is reset before the thread exists, because the timer and
    // WorkerFinished read these fields.
    FCancel = false;
    FFrame = 0;
    FFrames = 0;
    FResult = {};
    SetInputsEnabled(false);
    CancelButton->setText(FCancelText);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    StatusLabel->clear();
    // A raw pointer is captured while the unique_ptr stays with the dialog, which waits for the
    // thread before it is destroyed.
    TMovieExporter* exporter = FExporter.get();
    FWorker = QThread::create([this, exporter, settings] {
        // Called by Run from the worker thread: it publishes the counts for ShowProgress and
        // returns false to ask Run to stop once FCancel is set.
        TMovieExporter::TResult result = exporter->Run(settings, [this](int frame, int frames) {
            FFrames.store(frames, std::memory_order_relaxed);
            FFrame.store(frame, std::memory_order_relaxed);
            return !FCancel.load(std::memory_order_relaxed);
        });
        FResult = result; // read by the dialog once the thread has finished
    });
    // The worker emits finished from its own thread, so the connection is queued and
    // WorkerFinished runs on this dialog's thread.
    connect(FWorker, &QThread::finished, this, [this] { WorkerFinished(); });
    FWorker->start(QThread::LowPriority); // the player's own movie keeps the upper hand
    FProgressTimer->start();
    return true;
}

// Runs on each timer tick, and once more when an export succeeds.
void TExportForm::ShowProgress() {
    const int frames = FFrames.load(std::memory_order_relaxed);
    const int frame = FFrame.load(std::memory_order_relaxed);
    // Nothing is shown until Run has reported a frame count.
    if (frames <= 0)
        return;
    ProgressBar->setRange(0, frames);
    ProgressBar->setValue(frame);
    // "%d of %d": the numbers go in by position.
    QString t = FFrameText;
    const qsizetype first = t.indexOf(QStringLiteral("%d"));
    if (first >= 0) {
        t.replace(first, 2, QString::number(frame));
        // The search restarts at the first position, which now holds digits only, so it finds the
        // next placeholder: "Frame %d of %d" with 12 and 300 becomes "Frame 12 of 300".
        const qsizetype second = t.indexOf(QStringLiteral("%d"), first);
        if (second >= 0)
            t.replace(second, 2, QString::number(frames));
    }
    StatusLabel->setText(t);
}

// Reached through the worker's finished signal, once FResult has been written.
void TExportForm::WorkerFinished() {
    FProgressTimer->stop();
    // finished is emitted as the thread is ending; wait makes sure it has fully returned before
    // the object is scheduled for deletion.
    FWorker->wait();
    FWorker->deleteLater();
    FWorker = nullptr;
    SetInputsEnabled(true);
    switch (FResult.Outcome) {
    case TMovieExporter::eoWritten: {
        // Shows the last counts reported before the done text replaces the status.
        ShowProgress();
        QString t = FDoneText;
        // 1500 frames in 60 seconds gives "Written: 1500 frames, 60.0 seconds.".
        if (const qsizetype at = t.indexOf(QStringLiteral("%d")); at >= 0)
            t.replace(at, 2, QString::number(FResult.Frames));
        t.replace(QStringLiteral("%s"), QString::number(FResult.Seconds, 'f', 1));
        StatusLabel->setText(t);
        CancelButton->setText(FCloseText);
        break;
    }
    case TMovieExporter::eoCancelled:
        ProgressBar->setValue(0);
        StatusLabel->setText(FCancelledText);
        break;
    case TMovieExporter::eoFailed:
        ProgressBar->setValue(0);
        StatusLabel->clear();
        // While the dialog is closing, no failure box is shown.
        if (!FClosing)
            ShowFailure(this, QString(FFailedText).replace(QStringLiteral("%s"), FResult.Error));
        break;
    }
    // Emitted for every outcome, before a pending close is carried out.
    emit ExportEnded();
    // Completes a close that was requested while the export ran.
    if (FClosing)
        QDialog::reject();
}

// While an export runs, the button only requests cancellation and the dialog stays open;
// WorkerFinished then reports the outcome.
void TExportForm::CancelButtonClick() {
    if (FWorker) {
        FCancel = true;
        return;
    }
    QDialog::reject();
}

// Closing while the export runs cancels it first; the dialog closes once the worker ended.
void TExportForm::reject() {
    // Esc and the window's close box also end up here, since QDialog routes both through reject.
    if (FWorker) {
        FClosing = true;
        FCancel = true;
        return;
    }
    QDialog::reject();
}
