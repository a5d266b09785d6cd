// Snapshots: the menu command waits half a second (so that its menu is gone from the picture),
// the snapshot key takes it at once. The picture is what the movie control shows; the file
// goes where the save dialog says or into the fixed snapshot folder.

#include "player/PlayerDlg.h"

#include "media/Snapshot.h"
#include "playlist/PlayListDialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>

#include <exception>

namespace {

constexpr int SnapDelayMs = 500;

} // namespace

void TPlayerForm::InitSnapshots() {
    SnapTimer = new QTimer(this);
    SnapTimer->setObjectName(QStringLiteral("SnapTimer"));
    SnapTimer->setInterval(SnapDelayMs);
    connect(SnapTimer, &QTimer::timeout, this, [this] { SnapTimerTimer(); });
}

void TPlayerForm::SnapshotCmdExecute() {
    // Chosen twice within the delay: still one snapshot.
    if (!SnapTimer->isActive())
        SnapTimer->start();
}

void TPlayerForm::SnapTimerTimer() {
    try {
        TakeSnapshot();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TPlayerForm::TakeSnapshot() {
    SnapTimer->stop();
    if (!FFlash)
        return;
    QImage picture = FFlash->CurrentPicture();
    if (picture.isNull())
        picture = FFlash->grab().toImage();
    // A format without a writer (an edited settings file) saves nothing and asks nothing.
    if (SnapshotExtension(FSnapFormat).isEmpty())
        return;
    const QString name = SnapshotName(FMoviePath, FFlash->FrameNum(), FSnapFormat);
    QString path;
    if (FSnapAsk) {
        QFileDialog dialog(this);
        dialog.setObjectName(QStringLiteral("SnapshotDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QtDialogFilter(QStringLiteral("All files (*.*)|*.*")));
        dialog.setDefaultSuffix(SnapshotExtension(FSnapFormat).mid(1));
        dialog.selectFile(name);
        if (QGuiApplication::platformName() == u"offscreen")
            dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().first();
    } else {
        path = SnapshotFolderPath(FSnapFolder, name);
    }
    SaveSnapshot(picture, path, FSnapFormat);
}
