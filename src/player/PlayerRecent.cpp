// The recent movies on the File menu and the recent playlists on the drop-down menu of the
// open-playlist button.

#include "player/PlayerDlg.h"

#include "app/IniFile.h"
#include "app/Settings.h"
#include "playlist/RecentFiles.h"

#include <QMenu>

#include <exception>

void TPlayerForm::CreateRecentLists() {
    auto* fileMenu = findChild<QMenu*>(QStringLiteral("FileMI"));
    if (!fileMenu || !RecentMI || !RecentListsPopup)
        return;
    const auto open = [this](const QString& path) {
        // Chosen from a menu: nothing above catches a failure of the load.
        try {
            OpenFile(path, true, false);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    };
    FRecentFiles = new TRecentFiles(fileMenu, RecentMI, 0, FRecentFilesCount,
                                    QStringLiteral("Recent"), SettingsFile(), this);
    FRecentFiles->OnOpen = open;
    FRecentLists = new TRecentFiles(RecentListsPopup, RecListMI, -1, FRecentListsCount,
                                    QStringLiteral("RecentLists"), SettingsFile(), this);
    FRecentLists->OnOpen = open;
}

void TPlayerForm::SaveRecentLists() {
    // Like the other settings at close, a file that refuses the write is ignored.
    for (TRecentFiles* list : {FRecentFiles, FRecentLists}) {
        try {
            if (list)
                list->SaveRecent();
        } catch (const std::exception&) {
        }
    }
}

void TPlayerForm::AddRecentFile(const QString& path) {
    if (FRecentFiles)
        FRecentFiles->AddRecent(path);
}

void TPlayerForm::AddRecentList(const QString& path) {
    if (FRecentLists)
        FRecentLists->AddRecent(path);
}
