// Files dropped from a file manager: on the movie area the first one is opened and the rest
// appended, on the playlist panel every one is added to the list.

#include "player/PlayerDlg.h"

#include "controls/DropFilesPanel.h"
#include "playlist/PlayListHelper.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QTimer>

#include <exception>

void TPlayerForm::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFileDrag(event);
}

void TPlayerForm::dragMoveEvent(QDragMoveEvent* event) {
    AcceptFileDrag(event);
}

void TPlayerForm::dropEvent(QDropEvent* event) {
    if (AcceptFileDrag(event))
        FormDropFiles({DroppedFiles(event->mimeData()), 0});
}

void TPlayerForm::FormDropFiles(const TDropFilesMessage& message) {
    // Handled once the drop is over, so that the file manager is released at once and a
    // message box of a failed file does not open inside the drop.
    QTimer::singleShot(0, this, [this, message] {
        const bool onPanel = message.Target == DropOnPanel;
        int done = 0;
        try {
            for (const QString& file : message.Files) {
                if (onPanel)
                    FPlayList->AddPath(file, false);
                else if (!OpenFile(file, done == 0, false))
                    break; // its error box was shown; the rest of the drop is dropped
                ++done;
                QCoreApplication::processEvents();
            }
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
        if (done > 0)
            FPlayList->UpdateNavigation(FPlayList->Current());
    });
}
