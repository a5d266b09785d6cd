#pragma once
// The export dialog: a movie written as a video file or as numbered pictures, with the format,
// the picture size, the length and the file chosen here. The export runs on a worker thread
// with an engine of its own, so that the player plays on; Cancel stops it and nothing is left
// under the chosen name. Its texts are stored with the form, so that language files translate
// them.

#include "app/ShockwaveFlash.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class TFormBuilder;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    // Without an exporter (a plugin built without export) the dialog says so and offers none.
    TExportForm(std::unique_ptr<TMovieExporter> exporter, const QString& movie, QSize windowSize,
                QWidget* parent = nullptr);
    ~TExportForm() override;

    // Starts the export with the choices shown; false when it could not start.
    bool StartExport();
    bool Running() const { return FWorker != nullptr; }
    // The outcome of the last export that ended.
    const TMovieExporter::TResult& LastResult() const { return FResult; }
    // The output the choices name: a file, or the pictures' folder.
    QString OutputPath() const;

    // Where failures and questions go; replaceable where no person answers.
    std::function<void(QWidget* parent, const QString& text)> ShowFailure;
    std::function<bool(QWidget* parent, const QString& text)> AskReplace;

    // Components, by their names.
    QLabel* FormatLabel = nullptr;
    QComboBox* FormatBox = nullptr;
    QLabel* SizeLabel = nullptr;
    QComboBox* SizeBox = nullptr;
    QLabel* LengthLabel = nullptr;
    QDoubleSpinBox* LengthEdit = nullptr;
    QLabel* LengthHint = nullptr;
    QLabel* FileLabel = nullptr;
    QLineEdit* FileEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CancelButton = nullptr;

signals:
    // An export ended (written, cancelled or failed); LastResult tells which.
    void ExportEnded();

protected:
    void reject() override;

private:
    void BuildForm();
    void FormatBoxChange();
    void BrowseButtonClick();
    void CancelButtonClick();
    void ShowProgress();
    void WorkerFinished();
    void SetInputsEnabled(bool enabled);
    QString FormatName() const;

    std::unique_ptr<TMovieExporter> FExporter;
    QString FMovie;
    QSize FWindowSize;
    TMovieExporter::TMovieInfo FInfo;
    TMovieExporter::TResult FResult;
    QThread* FWorker = nullptr;
    QTimer* FProgressTimer = nullptr;
    std::atomic<bool> FCancel{false};
    std::atomic<int> FFrame{0}, FFrames{0};
    bool FClosing = false;
    QString FConfirmed; // an output the file dialog already asked to replace
    // Stored texts.
    QString FNoExportText, FFailedText, FDoneText, FCancelledText, FFrameText, FCloseText,
        FCancelText, FMovieSizeText, FWindowSizeText;
};
