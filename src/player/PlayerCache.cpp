// The File menu's import of the movies a web browser keeps in its cache.

#include "player/PlayerDlg.h"

#include "app/StrUtils.h"
#include "controls/Command.h"
#include "playlist/CacheImport.h"
#include "playlist/PlayListHelper.h"
#include "playlist/PlayerError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>

namespace {

// A scan shows where it is only once it takes long enough for the user to wonder.
constexpr qint64 ProgressDelayMs = 400;
constexpr qint64 ProgressStepMs = 100;

} // namespace

void TPlayerForm::ImportCache(const QString& folder, bool bySignature) {
    TCommand* list = Cmd(QStringLiteral("ListCmd"));
    if (!list->Checked())
        list->Execute();
    QElapsedTimer clock;
    clock.start();
    qint64 shown = -ProgressStepMs;
    const auto progress = [&](const QString& scanned) {
        const qint64 now = clock.elapsed();
        if (now < ProgressDelayMs || now - shown < ProgressStepMs)
            return;
        shown = now;
        StatusLabel->setText(QStringLiteral("  ") +
                             ShortenMiddle(QDir::toNativeSeparators(scanned), 80));
        // The scan runs on this thread: paint the label now, nothing else.
        StatusLabel->repaint();
    };
    const QString status = FStatusText;
    try {
        FPlayList->ImportFolder(folder, bySignature, progress);
    } catch (...) {
        SetStatus(status);
        throw;
    }
    SetStatus(status);
}

void TPlayerForm::IECacheCmdExecute() {
    ImportCache(QString(), false);
}

void TPlayerForm::FirefoxCacheCmdExecute() {
    const QString folder = FirefoxCacheFolder();
    if (!QFileInfo(folder).isDir())
        throw EPlayerError(
            QStringLiteral("It seems Firefox not installed, cache folder not found."));
    ImportCache(folder, true);
}

void TPlayerForm::OperaCacheCmdExecute() {
    const std::optional<QString> folder = OperaCacheFolder();
    // Another browser registered in Opera's place, or none at all: nothing to say.
    if (!folder || folder->isEmpty())
        return;
    ImportCache(*folder, false);
}
