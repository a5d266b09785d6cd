// The status line, playback enabling, message boxes, the caption and the idle movie.

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "controls/Command.h"
#include "controls/CopyableMessageBox.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>

// Turns the slider and its pictures, the listed commands and the frame and total labels on or off
// together. Turning them off also sets the total frame count back to 0.
void TPlayerForm::EnablePlayback(bool value) {
    if (!value)
        FTotalFrames = 0;
    Trackbar->setEnabled(value);
    SetSliderPictures(value);
    for (const char* name :
         {"CloseCmd", "PlayCmd", "PauseCmd", "StopCmd", "PlayPauseCmd", "ExportVideoCmd"})
        Cmd(QString::fromLatin1(name))->SetEnabled(value);
    FrameLabel->setVisible(value);
    TotalLabel->setVisible(value);
    // Save As copies the movie's file: there is none before a movie has loaded, nor for a
    // movie that came from the web.
    TCommand* saveAs = Cmd(QStringLiteral("SaveAsCmd"));
    saveAs->SetEnabled(value && saveAs->HasHandler() && FIsMovie && !FMovieFile.isEmpty());
}

// Keeps the text apart from the label, so a later suffix is added to this text rather than to what
// the label shows. The label gets two spaces before it.
void TPlayerForm::SetStatus(const QString& text) {
    FStatusText = text;
    StatusLabel->setText(QStringLiteral("  ") + text);
}

// Each call replaces the previous suffix, because it builds on the stored text. For example, after
// SetStatus("Playing"), the suffix " 10%" followed by " 20%" leaves "  Playing 20%".
void TPlayerForm::SetStatusSuffix(const QString& suffix) {
    StatusLabel->setText(QStringLiteral("  ") + FStatusText + suffix);
}

// Returns what the label shows, including the two leading spaces and any suffix.
QString TPlayerForm::StatusText() const {
    return StatusLabel->text();
}

int TPlayerForm::ShowMessageBox(const QString& text, const QString& caption, int flags) {
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setText(text);
    MakeCopyable(box);
    // Without a caption of its own the box shows the application title.
    box.setWindowTitle(caption.isEmpty() ? AppState().ApplicationTitle : caption);
    if (flags & mbIconError)
        box.setIcon(QMessageBox::Critical);
    else if (flags & mbIconInformation)
        box.setIcon(QMessageBox::Information);
    // The low four bits choose the buttons, and any other value there gives a single Ok button.
    // When both icon flags are set, the error icon wins.
    switch (flags & 0xF) {
    case mbOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case mbYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Cancel, or any other way the box ends, comes back as idCancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return idOk;
    case QMessageBox::Yes:
        return idYes;
    case QMessageBox::No:
        return idNo;
    default:
        return idCancel;
    }
}

void TPlayerForm::ShowError(const QString& message) {
    ShowMessageBox(message, AppState().ApplicationTitle, mbOk | mbIconError);
}

QString TPlayerForm::GetTempFolder() const {
    return PrivateTempFolder();
}

// Returns the logo movie's path in the private temporary folder. The file is written from the
// resource on first use and reused afterwards. An empty string means the folder, the resource or
// the write failed.
QString TPlayerForm::ExtractLogoMovie() {
    const QString folder = GetTempFolder();
    // A folder another user made, or a link in its place, is never used.
    if (!ForcePrivateFolder(folder))
        return QString();
    const QString path = folder + QStringLiteral("/player.swf");
    if (QFileInfo::exists(path))
        return path;
    QFile resource(QStringLiteral(":/LOGO"));
    if (!resource.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = resource.readAll();
    QFile file(path);
    // NewOnly keeps an existing file from being written over. After a failed open or a short write
    // the file is removed, so a later call does not reuse a partial movie.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size()) {
        file.remove();
        return QString();
    }
    return path;
}

void TPlayerForm::ShowLogoMovie() {
    if (!FFlash)
        return;
    const QString path = ExtractLogoMovie();
    if (path.isEmpty())
        return;
    ApplyBackgroundColor();
    FFlash->SetMovie(path);
    SetIdleCaption();
}

// The caption also becomes the application title, which ShowMessageBox uses for boxes that have no
// caption of their own.
void TPlayerForm::SetIdleCaption() {
    setWindowTitle(FIdleCaption);
    AppState().ApplicationTitle = windowTitle();
}

void TPlayerForm::ApplyBackgroundColor() {
    if (FFlash && FFlash->BackgroundColor() == -1)
        FFlash->SetBGColor(QString());
}

// Gives each command that has no hint its caption with the accelerator marks removed. For example,
// "Save &As" becomes "Save As", "Fish && Chips" becomes "Fish & Chips", and a lone "&" at the end
// is dropped.
void TPlayerForm::HintsFromCaptions(TCommandList* list) {
    for (TCommand* command : list->Commands()) {
        if (!command->Hint().isEmpty())
            continue;
        // "&&" stands for a plain "&"; a single "&" only marks the accelerator.
        QString hint;
        const QString caption = command->Caption();
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption[i] == QLatin1Char('&')) {
                if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                    hint += caption[++i];
                continue;
            }
            hint += caption[i];
        }
        command->SetHint(hint);
    }
}
