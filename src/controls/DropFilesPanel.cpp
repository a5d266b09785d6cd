/*
 * Every drag phase goes through AcceptFileDrag, which accepts only drags that carry local files.
 * On a drop, the files are collected again and passed with DropOnPanel to OnDropFiles.
 */
#include "controls/DropFilesPanel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // URLs that are not local files, such as web addresses, are skipped.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

bool AcceptFileDrag(QDropEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty())
        return false;
    const Qt::DropActions possible = event->possibleActions();
    // A drag that offers only a move is refused.
    if (!(possible & (Qt::CopyAction | Qt::LinkAction)))
        return false;
    // A copy is preferred; a link is used only when the source offers no copy.
    event->setDropAction(possible & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
    return true;
}

TDropFilesPanel::TDropFilesPanel(QWidget* parent) : QFrame(parent) {
    setAcceptDrops(true);
}

void TDropFilesPanel::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFileDrag(event);
}

void TDropFilesPanel::dragMoveEvent(QDragMoveEvent* event) {
    AcceptFileDrag(event);
}

void TDropFilesPanel::dropEvent(QDropEvent* event) {
    // A drop that carries no local files, or allows neither a copy nor a link, is left unaccepted.
    if (!AcceptFileDrag(event))
        return;
    TDropFilesMessage message{DroppedFiles(event->mimeData()), DropOnPanel};
    if (OnDropFiles)
        OnDropFiles(message);
}
