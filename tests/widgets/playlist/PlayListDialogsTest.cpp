// The playlist's file dialogs: filter, default extension, cancelling.

#include "playlist/PlayListDialogs.h"
#include "playlist/PlayListHelper.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class PlayListDialogsTest : public ::testing::Test {
protected:
    // Runs answer on the file dialog as soon as it is shown.
    static void WhenDialogShows(std::function<void(QFileDialog*)> answer) {
        // The timer has no parent and deletes itself with deleteLater after the first hit; it
        // polls every 10 ms because the dialog only becomes the active modal widget once the call
        // under test is inside its own modal loop.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                // The timer is stopped before answer runs, so a later tick while answer is still
                // working cannot run it a second time.
                answer(dialog);
            }
        });
        timer->start(10);
    }
};

TEST(PlayListDialogFilter, ConvertsToQtFilters) {
    // Each "description|patterns" pair becomes one Qt filter: ";" between patterns becomes a
    // blank, "*.*" becomes "*", and pairs are joined with ";;".
    EXPECT_EQ(QtDialogFilter("Zentrope playlists (*.ztr)|*.ztr"), "Zentrope playlists (*.ztr)");
    EXPECT_EQ(QtDialogFilter("Flash files|*.swf|Exe files|*.exe;*.EXE|All files|*.*"),
              "Flash files (*.swf);;Exe files (*.exe *.EXE);;All files (*)");
    EXPECT_EQ(PlaylistFileFilter(), "Zentrope playlists (*.ztr)|*.ztr");
}

TEST_F(PlayListDialogsTest, SaveAsksForANameWithTheDefaultExtension) {
    QTemporaryDir dir;
    TPlayListHelper list;
    list.AddEntry("/m/a.swf");

    QString filters;
    WhenDialogShows([&](QFileDialog* dialog) {
        filters = dialog->nameFilters().join(";;");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(dir.path() + "/mine");
        static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    });
    // An empty name makes SavePlaylist ask for one; the chosen "mine" comes back with ".ztr"
    // added, the file is written, and Modified is cleared.
    EXPECT_EQ(list.SavePlaylist(""), dir.path() + "/mine.ztr");
    EXPECT_EQ(filters, "Zentrope playlists (*.ztr)");
    EXPECT_TRUE(QFile::exists(dir.path() + "/mine.ztr"));
    EXPECT_FALSE(list.Modified());

    list.AddEntry("/m/b.swf");
    // Rejecting the dialog returns an empty name, saves nothing and leaves the list marked as
    // modified by the entry just added.
    WhenDialogShows([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(list.SavePlaylist(""), "");
    EXPECT_TRUE(list.Modified());
}

} // namespace
