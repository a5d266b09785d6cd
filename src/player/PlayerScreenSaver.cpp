// The screen saver on the main window: the first paint that opens the command line and the
// screen-saver playlist, the screen-saver run, and "Set as screen saver".

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "controls/Command.h"
#include "i18n/LoadLang.h"
#include "i18n/TranslateComponent.h"
#include "media/ScreenSaver.h"
#include "platform/Folders.h"
#include "platform/ForeignWindow.h"
#include "platform/XScreenSaverFile.h"
#include "player/FlashPlugin.h"
#include "playlist/PlayListHelper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWindow>

namespace {

const char* const ScreenSaverFileName = "ztr.scr";
const char* const ScreenSaverPlaylistName = "screensaver.ztr";
const char* const ScreenSaverDescription = "Zentrope Screen Saver";

// The folder of the running executable as it was started (a copy or link named ztr.scr
// counts as itself).
QString ExecutableFolder() {
    const QString exe = AppState().ExecutableFile;
    return exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
}

// The copy in the screen-saver folder finds the engine plugin and the language files of the
// installation it came from through links beside it; a real folder there is left alone.
void LinkBeside(const QString& folder, const QString& name, const QString& target) {
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return;
    const QString link = folder + QLatin1Char('/') + name;
    const QFileInfo existing(link);
    if (existing.isSymLink()) {
        if (existing.symLinkTarget() == target)
            return;
        QFile::remove(link);
    } else if (existing.exists()) {
        return;
    }
    QFile::link(target, link);
}

} // namespace

void TPlayerForm::FormPaint() {
    OpenCommandLine();
    if (ScreenSaverMode == 1 || ScreenSaverMode == 2)
        OpenFile(ExecutableFolder() + QLatin1Char('/') +
                     QString::fromLatin1(ScreenSaverPlaylistName),
                 true, true);
}

void TPlayerForm::StartScreenSaverRun() {
    // Inside the window XScreenSaver made for its program, or over the whole screen.
    if (const quint32 id = XScreenSaverWindow()) {
        const QRect area = TForeignWindow(id).Geometry();
        if (QWindow* host = area.isEmpty() ? nullptr : QWindow::fromWinId(id)) {
            setWindowState(windowState() & ~Qt::WindowFullScreen);
            winId();
            windowHandle()->setParent(host);
            setGeometry(0, 0, area.width(), area.height());
        }
    } else if (!FFullScreen && !(windowState() & Qt::WindowFullScreen)) {
        // Full screen did not take: the run covers the screen all the same.
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
    FStartCursorPos = QCursor::pos();
    FScreenSaverHook = new TScreenSaverHook(FStartCursorPos, [this] { close(); }, this);
    qApp->installEventFilter(FScreenSaverHook);
    QApplication::setOverrideCursor(Qt::BlankCursor);
}

void TPlayerForm::SetAsScreenSaverCmdExecute() {
    if (ShowMessageBox(TranslateString(QStringLiteral("InstallSSQ")), QStringLiteral("Confirm"),
                       mbOkCancel | mbIconInformation) != idOk)
        return;
    const QString folder = GetWindowsFolder();
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + QString::fromLatin1(ScreenSaverFileName);
    const QString self = QCoreApplication::applicationFilePath();
    const QFileInfo source(self);
    const QFileInfo copy(target);
    if (!copy.exists() || copy.lastModified() != source.lastModified()) {
        if (!CopyMovieFile(self, target))
            return;
        // The copy runs as a program and carries the executable's time stamp, so that the
        // next installation of the same executable copies nothing.
        QFile::setPermissions(target, QFile::permissions(self));
        QFile copied(target);
        if (copied.open(QIODevice::ReadWrite))
            copied.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    }
    if (QFileInfo(folder).canonicalFilePath() != QFileInfo(ExecutableFolder()).canonicalFilePath()) {
        QString plugin;
        if (LoadFlashPlugin(&plugin))
            LinkBeside(folder, QStringLiteral("plugins"), QFileInfo(plugin).absolutePath());
        LinkBeside(folder, QStringLiteral("language"),
                   QFileInfo(LanguageFolder()).canonicalFilePath());
    }
    // A playlist that cannot be saved raises its error here, and nothing more happens.
    FPlayList->SavePlaylist(folder + QLatin1Char('/') +
                            QString::fromLatin1(ScreenSaverPlaylistName));
    const QString settings = XScreenSaverFilePath();
    const QByteArray command = XScreenSaverCommand(target, QStringLiteral("/s"));
    if (command.isEmpty() ||
        !SetXScreenSaverProgramInFile(settings, QString::fromLatin1(ScreenSaverFileName),
                                      QString::fromLatin1(ScreenSaverDescription), command)) {
        ShowError(QStringLiteral("Unable to write to %1").arg(settings));
        return;
    }
    ShowMessageBox(TranslateString(QStringLiteral("SSInstalled")), QStringLiteral("OK"),
                   mbOk | mbIconInformation);
}
