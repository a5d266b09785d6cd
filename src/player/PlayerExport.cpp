// The export command: the loaded movie's file handed to the export dialog, which writes it
// with an engine of its own while this window plays on.

#include "player/PlayerDlg.h"

#include "dialogs/ExportDlg.h"

#include <QFileInfo>

void TPlayerForm::ExportVideoCmdExecute() {
    // A web movie is exported from its downloaded copy once it has loaded.
    if (!FIsMovie || FMovieFile.isEmpty() || !QFileInfo(FMovieFile).isFile())
        return;
    std::unique_ptr<TMovieExporter> exporter;
    if (MakeExporter) {
        exporter = MakeExporter();
    } else if (TFlashControlFactory* factory = LoadFlashPlugin()) {
        exporter = factory->CreateExporter();
    }
    TExportForm dialog(std::move(exporter), FMovieFile, FFlash ? FFlash->size() : QSize(), this);
    dialog.exec();
}
