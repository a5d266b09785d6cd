// Movie loading: opening playlists and movies, handing movies, projectors and web addresses
// to the movie control, and the File menu's Open, Save As and Close.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "i18n/TranslateComponent.h"
#include "platform/Folders.h"
#include "player/SwfRecognition.h"
#include "playlist/PlayListDialogs.h"
#include "playlist/PlayListFormat.h"
#include "playlist/PlayListHelper.h"
#include "playlist/PlayerError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QSlider>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// A load that failed; the message is shown in the error box.
class ELoadFailed : public std::runtime_error {
public:
    // Message keeps the text as a QString, so the error box shows it exactly and not through the
    // narrowed std::string copy in what().
    explicit ELoadFailed(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// A file the control refused twice; Reason is the control's own word on it.
class ENotAMovie : public std::runtime_error {
public:
    explicit ENotAMovie(const QString& reason)
        : std::runtime_error(reason.toStdString()), Reason(reason) {}
    QString Reason;
};

// The hourglass for as long as the guard lives.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { Restore(); }
    // Override cursors stack, and each one set must be matched by one restore. FActive makes an
    // early Restore and the destructor together restore only once.
    void Restore() {
        if (FActive)
            QApplication::restoreOverrideCursor();
        FActive = false;
    }

private:
    bool FActive = true;
};

bool HasExtension(const QString& path, const char* extension) {
    return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

// The first "%s" of a message replaced by the argument.
QString FormatMessage(QString text, const QString& argument) {
    // Only the first "%s" is replaced, and a text without one comes back unchanged. For example,
    // "Opening %s" with "a.swf" gives "Opening a.swf".
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file-name part of a path, with "\" counting as a separator too.
QString DisplayName(QString path) {
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // For example, "C:/movies\a.swf" gives "a.swf". With no separator, lastIndexOf returns -1, so
    // mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

// Each filter is pairs of description and pattern joined by "|". They are passed through
// QtDialogFilter before a QFileDialog uses them.
const char* const MovieFilter = "Macromedia Flash files (*.swf)|*.swf";
const char* const OpenFilter = "Macromedia Flash files (*.swf)|*.swf|Exe files (*.exe)|*.exe|"
                               "Zentrope playlists (*.ztr)|*.ztr|All files|*.*";

} // namespace

// A ".ztr" path loads as a playlist and plays its selected entry. Any other path either loads as a
// new one-entry list (openNow) or is only appended to the current list. Every path is added to
// FOpenRequests first, even when its load later fails.
bool TPlayerForm::OpenFile(const QString& path, bool openNow, bool tolerateMissing) {
    FOpenRequests.append(path);
    if (HasExtension(path, ".ztr")) {
        // These stay disabled until the model reports a selected row again.
        Cmd(QStringLiteral("DelFromList"))->SetEnabled(false);
        Cmd(QStringLiteral("EntryCmd"))->SetEnabled(false);
        SetPlaylistCaption(BaseCaption + QStringLiteral(" - ") + QFileInfo(path).fileName());
        // The file name set as the caption just above stays only when the playlist has no
        // "Subject" setting.
        FPlayList->LoadPlaylist(path, tolerateMissing, false);
        const QString subject = FPlayList->PlaylistSetting(QStringLiteral("Subject"));
        if (!subject.isEmpty())
            SetPlaylistCaption(BaseCaption + QStringLiteral(" - ") + subject);
        AddRecentList(path);
        // The selected entry plays as a double-click in the list plays it.
        const QString selected = FExecuting ? QString() : FPlayList->SelectedPath();
        if (selected.isEmpty() && !FExecuting) {
            // Nothing to play: nothing of the movie shown before stays, as after Close.
            CloseMovie();
            return true;
        }
        if (!selected.isEmpty() && !LoadMovie(selected, false, false, true))
            return false;
        if (FAutoPlay)
            Cmd(QStringLiteral("PlayCmd"))->Execute();
    } else if (openNow) {
        return LoadMovie(path, true, true, true);
    } else {
        FPlayList->AddPath(path, false);
    }
    return true;
}

bool TPlayerForm::LoadMovie(const QString& path, bool addToList, bool newList, bool retry) {
    // Returning true for the path already loaded avoids reloading it. For a projector, FMovieFile
    // holds the extracted movie and not the ".exe", so the same projector path does load again.
    if (path.isEmpty() || path == FMovieFile)
        return true;
    ForgetRunningProgram();
    if (FIsMovie && FFlash)
        FFlash->SetPlaying(false);
    FMoviePath = path;
    FMovieFile = path;
    if (newList) {
        FPlayList->ClearEntries();
        FPlayList->SetFileName(QString());
        SetPlaylistCaption(BaseCaption);
    }
    if (addToList)
        FPlayList->AddPath(FMoviePath, true);
    FPlayList->SetCurrent(FPlayList->SelectedRow());
    TEntryInfo* entry = FPlayList->SelectedEntry();
    // An entry with a nonzero ExecMode is launched as a program only when FAllowExecute is set.
    // Without a selected entry the path is always treated as a movie.
    FIsMovie = !(FAllowExecute && entry && entry->ExecMode() != 0);

    if (FIsMovie) {
        try {
            // The cursor lives inside the try, so it is restored before AbandonLoad shows its
            // error box.
            TBusyCursor busy;
            ApplyBackgroundColor();
            EnablePlayback(false);
            const QString displayName = DisplayName(path);
            SetStatus(FormatMessage(TranslateString(QStringLiteral("OpeningStatus")), displayName));
            const bool web = IsWebAddress(path);
            if (!web) {
                // A folder is no movie file either.
                struct stat info {};
                // A failed stat gives errno and a folder gives EISDIR. Both end as one ELoadFailed
                // with the system text followed by the path.
                const int error = ::stat(QFile::encodeName(path).constData(), &info) != 0
                                      ? errno
                                      : (S_ISDIR(info.st_mode) ? EISDIR : 0);
                if (error != 0)
                    throw ELoadFailed(SystemErrorText(error) + QStringLiteral(" (%1)").arg(path));
            }
            if (!FFlash)
                throw std::runtime_error("no movie control");
            // For example, "game.exe" yields "<temp>/game.swf". FMoviePath keeps the ".exe" while
            // FMovieFile names the extracted movie, which Save As later copies.
            if (HasExtension(path, ".exe")) {
                const QString folder = GetTempFolder();
                if (!ForcePrivateFolder(folder))
                    throw std::runtime_error("no temporary folder");
                const QString target = folder + QLatin1Char('/') +
                                       QFileInfo(displayName).completeBaseName() +
                                       QStringLiteral(".swf");
                if (!ExtractProjectorMovie(path, target))
                    throw std::runtime_error("no movie in the projector");
                FMovieFile = target;
            }
            // Quality and scale mode are read before SetMovie and set again after UpdateLoop, so
            // the new movie keeps the ones in force before it.
            const QString quality = FFlash->Quality2();
            const int scaleMode = FFlash->ScaleMode();
            FFlash->SetMovie(FMovieFile);
            // A frame number of -1 is taken as a refusal. Web addresses skip this check.
            if (!web && FFlash->FrameNum() == -1) {
                // The control could not take the file: a fresh control gets one more try.
                const QString reason = FFlash->LoadError();
                // The settings are saved from the old control and loaded into its replacement, so
                // the fresh control starts with the same settings.
                SaveSettings();
                delete FFlash;
                FFlash = nullptr;
                CreateFlashControl();
                LoadSettings();
                if (retry) {
                    // FMovieFile is cleared so the inner call does not stop at the same-path test.
                    // Its cursor is restored first because the inner call sets its own. Passing
                    // retry false makes a second refusal throw ENotAMovie.
                    FMovieFile.clear();
                    busy.Restore();
                    return LoadMovie(path, addToList, newList, false);
                }
                throw ENotAMovie(reason);
            }
            UpdateLoop();
            FFlash->SetQuality2(quality);
            FFlash->SetScaleMode(scaleMode);
        } catch (const ELoadFailed& e) {
            // Each failure closes to the logo movie before its message is shown. ELoadFailed shows
            // its own text; the others show "CantOpen" with FMoviePath, plus the control's reason
            // when there is one.
            AbandonLoad(e.Message);
            return false;
        } catch (const ENotAMovie& e) {
            QString message = FormatMessage(TranslateString(QStringLiteral("CantOpen")), FMoviePath);
            if (!e.Reason.isEmpty())
                message += QLatin1Char('\n') + e.Reason;
            AbandonLoad(message);
            return false;
        } catch (const std::exception&) {
            AbandonLoad(FormatMessage(TranslateString(QStringLiteral("CantOpen")), FMoviePath));
            return false;
        }
    } else {
        ShowLogoMovie();
    }

    // A playing movie is paused while the entry's description is shown and resumed after. FFlash
    // is tested again after processEvents because pending events run in between.
    const bool popup = FPopupDescription && entry && !entry->Description().isEmpty();
    bool resume = false;
    if (popup && FIsMovie && FFlash && FFlash->Playing()) {
        QCoreApplication::processEvents();
        if (FFlash)
            FFlash->SetPlaying(false);
        resume = true;
    }
    if (popup)
        ShowMessageBox(entry->Description(), entry->Title(), mbOk | mbIconInformation);
    if (resume)
        Cmd(QStringLiteral("PlayCmd"))->Execute();
    // FCurrentEntry is set only on the paths that reach here, after the load succeeded or a
    // program entry was chosen.
    FCurrentEntry = entry;
    if (!FIsMovie)
        LaunchCurrentEntry(entry, path);
    return true;
}

// An empty or missing source gives the ENOENT text, and an existing non-file gives EISDIR. Only
// the first error is kept, and any error is shown with the destination path.
bool TPlayerForm::CopyMovieFile(const QString& source, const QString& dest) {
    // Written beside the destination and renamed over it at the end, so that a failed copy
    // (or a movie saved onto its own file) never leaves a damaged file behind.
    QString error;
    QFile in(source);
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        error = SystemErrorText(source.isEmpty() || !QFileInfo::exists(source) ? ENOENT : EISDIR);
    } else if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
    } else {
        QSaveFile out(dest);
        if (!out.open(QIODevice::WriteOnly)) {
            error = out.errorString();
        } else {
            QByteArray block;
            // The copy goes in 64 KiB blocks (1 << 16). It ends at an empty read or at the first
            // error, and a short write counts as an error.
            while (error.isEmpty() && !(block = in.read(1 << 16)).isEmpty()) {
                if (out.write(block) != block.size())
                    error = out.errorString();
            }
            // A read error also returns an empty block, so the loop alone cannot tell it from the
            // end of the file.
            if (error.isEmpty() && in.error() != QFile::NoError)
                error = in.errorString();
            if (error.isEmpty() && !out.commit())
                error = out.errorString();
            if (!error.isEmpty())
                out.cancelWriting();
        }
    }
    if (error.isEmpty())
        return true;
    ShowMessageBox(error + QStringLiteral(" (%1)").arg(dest), QString(), mbOk | mbIconError);
    return false;
}

void TPlayerForm::OpenCmdExecute() {
    QFileDialog dialog(this, QString(), QString(), QtDialogFilter(QString::fromLatin1(OpenFilter)));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog starts in DialogFolder(). Only the first chosen file is opened, and it replaces
    // the playlist.
    const QStringList files = RunFileDialog(dialog, DialogFolder());
    if (!files.isEmpty())
        OpenFile(files.first(), true, false);
}

void TPlayerForm::SaveAsCmdExecute() {
    // Only a movie held in a file can be saved; the command is disabled otherwise.
    if (FMovieFile.isEmpty() || !FIsMovie)
        return;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("swf"));
    // Overwriting is not confirmed; the copy through QSaveFile replaces the chosen file only after
    // a complete copy.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QtDialogFilter(QString::fromLatin1(MovieFilter)));
    const QStringList files = RunFileDialog(dialog, DialogFolder());
    if (files.isEmpty())
        return;
    TBusyCursor busy;
    CopyMovieFile(FMovieFile, files.first());
}

// The folder is that of the current local movie, else that of the playlist file, else empty.
QString TPlayerForm::DialogFolder() const {
    if (!FMoviePath.isEmpty() && !IsWebAddress(FMoviePath))
        return QFileInfo(FMoviePath).absolutePath();
    if (FPlayList && !FPlayList->FileName().isEmpty())
        return QFileInfo(FPlayList->FileName()).absolutePath();
    return QString();
}

void TPlayerForm::AbandonLoad(const QString& message) {
    CloseMovie();
    ShowError(message);
}

// The playlist, its name and its caption are kept. FSliderLock is true only while the slider is
// reset, marking that change as the program's own.
void TPlayerForm::CloseMovie() {
    FMovieFile.clear();
    FMoviePath.clear();
    FSliderLock = true;
    Trackbar->setValue(0);
    FSliderLock = false;
    EnablePlayback(false);
    SetStatus(QString());
    ShowLogoMovie();
}

// The list's entries are emptied too. Only a non-null sender also drops the playlist's file name
// and caption; Clear list and deleting the last entry pass null and keep them.
void TPlayerForm::CloseCmdExecute(QObject* sender) {
    FMovieFile.clear();
    FPlayList->SetCurrent(NoRow);
    Cmd(QStringLiteral("DelFromList"))->SetEnabled(false);
    Cmd(QStringLiteral("EntryCmd"))->SetEnabled(false);
    FPlayList->ClearEntries();
    FMoviePath.clear();
    FSliderLock = true;
    Trackbar->setValue(0);
    FSliderLock = false;
    EnablePlayback(false);
    ShowLogoMovie();
    if (sender) {
        FPlayList->SetFileName(QString());
        SetPlaylistCaption(BaseCaption);
    }
}

void TPlayerForm::PrevCmdExecute() {
    // The list only moves its current row. An empty path makes LoadMovie return true without
    // loading anything.
    LoadMovie(FPlayList->MovePrevious(), false, false, true);
}

void TPlayerForm::NextCmdExecute() {
    LoadMovie(FPlayList->MoveNext(), false, false, true);
}
