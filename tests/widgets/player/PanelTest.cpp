// The playlist panel in the main window: rows dragged in the list, deleting, dropped files on
// the movie area and on the panel, the pop-up menu, saving, the layout left, right and
// floating, and the recent lists.

#include "FakeFlash.h"
#include "FreshPlayerState.h"
#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "player/PlayerDlg.h"
#include "playlist/PlayListDialogs.h"
#include "playlist/PlayListHelper.h"
#include "playlist/RecentFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRuntime.isValid());
        StartFreshPlayerState(FRuntime);
    }
    void TearDown() override {
        FForm.reset();
        SetSettingsFile(nullptr);
    }

    QString IniPath() const { return FRuntime.filePath("zentrope.ini"); }
    void PutIni(const QByteArray& text) {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file the fake control takes as a movie.
    QString Movie(const QString& name) {
        const QString path = FRuntime.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("FWS");
        return path;
    }
    TPlayerForm& MakeForm(bool show = true) {
        FForm =
            std::make_unique<TPlayerForm>([](QWidget* parent) { return new TFakeFlash(parent); });
        if (show) {
            FForm->show();
            QApplication::processEvents();
        }
        return *FForm;
    }
    TCommand* Cmd(const char* name) const { return FForm->Cmd(QString::fromLatin1(name)); }
    TPlayListHelper& List() const { return *FForm->PlayList(); }
    QStringList Titles() const {
        QStringList titles;
        for (int i = 0; i < List().EntryCount(); ++i)
            titles << List().Entry(i)->Title();
        return titles;
    }
    // The movies loaded into the list, the second one playing.
    void LoadThree() {
        ASSERT_TRUE(FForm->LoadMovie(Movie("a.swf"), true, true, true));
        List().AddPath(Movie("b.swf"), false);
        List().AddPath(Movie("c.swf"), false);
        List().SelectItem(1);
        ASSERT_TRUE(FForm->LoadMovie(List().SelectedPath(), false, false, true));
        ASSERT_EQ(List().Current(), 1);
    }
    // Sends a drag over target at point and drops it there, as a file manager or the list does.
    static bool DragAndDrop(QWidget* target, QPoint at, QMimeData* data, Qt::DropActions actions,
                            Qt::DropAction proposed) {
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(proposed);
        enter.setAccepted(false);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        move.setDropAction(proposed);
        move.setAccepted(false);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(proposed);
        drop.setAccepted(false);
        QApplication::sendEvent(target, &drop);
        // Dropped files are handled once the drop is over.
        QApplication::processEvents();
        QApplication::processEvents();
        return drop.isAccepted();
    }
    static std::unique_ptr<QMimeData> Files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }

    QTemporaryDir FRuntime;
    std::unique_ptr<TPlayerForm> FForm;
};

// Answers the next message box within about two seconds, recording its text.
void AnswerNextBox(QMessageBox::StandardButton answer, QString* text, int tries = 200) {
    QTimer::singleShot(10, [answer, text, tries] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *text = box->text();
            box->button(answer)->click();
        } else if (tries > 0) {
            AnswerNextBox(answer, text, tries - 1);
        }
    });
}

// Answers the file dialogs while it lives, without showing them: each answer sees the
// dialog as it was set up and gives the chosen files.
class DialogAnswers {
public:
    explicit DialogAnswers(std::function<QStringList(QFileDialog&)> answer) {
        SetFileDialogAnswer([answer](QFileDialog& dialog) { return answer(dialog); });
    }
    ~DialogAnswers() { SetFileDialogAnswer({}); }
};

TEST_F(PanelTest, DraggingARowInTheList) {
    TPlayerForm& form = MakeForm();
    LoadThree();
    QListView* view = form.PlayListView;
    ASSERT_TRUE(view->isVisible());
    QAbstractItemModel* model = view->model();

    const bool modified = List().Modified();
    // The playing row dropped on the last row lands before it and stays the playing one.
    std::unique_ptr<QMimeData> row(model->mimeData({model->index(1, 0)}));
    const QPoint onLast = view->visualRect(model->index(2, 0)).center();
    EXPECT_TRUE(DragAndDrop(view->viewport(), onLast, row.get(), Qt::MoveAction, Qt::MoveAction));
    EXPECT_EQ(Titles(), (QStringList{"a", "b", "c"})); // before the last row: where it was
    row.reset(model->mimeData({model->index(0, 0)}));
    List().SelectItem(0);
    EXPECT_TRUE(DragAndDrop(view->viewport(), onLast, row.get(), Qt::MoveAction, Qt::MoveAction));
    EXPECT_EQ(Titles(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(List().Current(), 0);
    EXPECT_EQ(List().SelectedRow(), 1);

    // Empty space below the rows: nothing happens.
    row.reset(model->mimeData({model->index(1, 0)}));
    const QPoint below(5, view->viewport()->height() - 2);
    ASSERT_FALSE(view->indexAt(below).isValid());
    DragAndDrop(view->viewport(), below, row.get(), Qt::MoveAction, Qt::MoveAction);
    EXPECT_EQ(Titles(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(List().Modified(), modified);
}

TEST_F(PanelTest, DeletingThePlayingRow) {
    TPlayerForm& form = MakeForm();
    LoadThree();
    EXPECT_TRUE(Cmd("DelFromList")->Enabled());
    // The playing middle row: the next one takes its place.
    Cmd("DelFromList")->Execute();
    EXPECT_EQ(Titles(), (QStringList{"a", "c"}));
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("c.swf"));
    // The playing last row: the previous one.
    List().SelectItem(1);
    Cmd("DelFromList")->Execute();
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("a.swf"));
    // The only row, playing: the movie closes, the list is empty, its file name stays.
    List().SetFileName(QStringLiteral("/l/kept.ztr"));
    List().SelectItem(0);
    Cmd("DelFromList")->Execute();
    EXPECT_EQ(List().EntryCount(), 0);
    EXPECT_TRUE(form.FMoviePath.isEmpty());
    EXPECT_EQ(List().FileName(), "/l/kept.ztr");
    EXPECT_FALSE(Cmd("DelFromList")->Enabled());
    // Nothing selected: nothing to do.
    Cmd("DelFromList")->SetEnabled(true);
    Cmd("DelFromList")->Execute();
    EXPECT_EQ(List().EntryCount(), 0);
}

TEST_F(PanelTest, DroppedFilesOnTheMovieAreaAndOnThePanel) {
    TPlayerForm& form = MakeForm();
    const QString a = Movie("a.swf"), b = Movie("b.swf"), c = Movie("c.swf");
    ASSERT_TRUE(form.LoadMovie(Movie("old.swf"), true, true, true));
    auto three = Files({a, b, c});

    // The movie area: the first replaces the list and is opened, the others are appended.
    EXPECT_TRUE(DragAndDrop(&form, QPoint(50, 50), three.get(), Qt::CopyAction | Qt::MoveAction,
                            Qt::MoveAction));
    EXPECT_EQ(Titles(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(form.FMoviePath, a);
    EXPECT_TRUE(List().HasNext());

    // The panel, and the list inside it: all appended, the playing movie goes on.
    QWidget* body = form.ListPanel->widget();
    EXPECT_TRUE(DragAndDrop(body, QPoint(5, 5), three.get(), Qt::CopyAction, Qt::CopyAction));
    EXPECT_EQ(List().EntryCount(), 6);
    QWidget* viewport = form.PlayListView->viewport();
    EXPECT_TRUE(DragAndDrop(viewport, QPoint(5, viewport->height() - 2), three.get(),
                            Qt::CopyAction | Qt::MoveAction, Qt::MoveAction));
    EXPECT_EQ(List().EntryCount(), 9);
    EXPECT_EQ(form.FMoviePath, a);
    EXPECT_EQ(List().Current(), 0);

    // A playlist that cannot be read stops the rest of the drop after its error box.
    QString error;
    AnswerNextBox(QMessageBox::Ok, &error);
    auto broken = Files({FRuntime.filePath("missing.ztr"), b});
    DragAndDrop(&form, QPoint(50, 50), broken.get(), Qt::CopyAction, Qt::CopyAction);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(form.FMoviePath, a);
}

TEST_F(PanelTest, PopupMenuAndSaving) {
    TPlayerForm& form = MakeForm();
    QMenu* menu = form.PlaylistMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first(), form.PlayMI);
    EXPECT_EQ(menu->defaultAction(), form.PlayMI);
    EXPECT_TRUE(form.PlayMI->font().bold());
    emit menu->aboutToShow();
    EXPECT_FALSE(form.PlayMI->isEnabled()); // nothing selected
    EXPECT_EQ(form.PlayMI->text(), "&Play");
    LoadThree();
    emit menu->aboutToShow();
    EXPECT_TRUE(form.PlayMI->isEnabled());
    List().SelectItem(2);
    form.PlayMI->trigger();
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("c.swf"));

    // Enter and a double-click in the list play the selected row.
    List().SelectItem(0);
    QTest::keyClick(form.PlayListView, Qt::Key_Return);
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("a.swf"));
    List().SelectItem(1);
    QTest::mouseDClick(
        form.PlayListView->viewport(), Qt::LeftButton, {},
        form.PlayListView->visualRect(form.PlayListView->model()->index(1, 0)).center());
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("b.swf"));

    // After "Save playlist as", "Save playlist" writes to the new file.
    const QString first = FRuntime.filePath("first.ztr");
    List().SetAskSaveName([&] { return first; });
    Cmd("SaveAsListCmd")->Execute();
    EXPECT_EQ(List().FileName(), first);
    EXPECT_EQ(form.ListCaptionLabel->text(), "Playlist - first.ztr");
    List().SetAskSaveName([] { return QString(); }); // any further question is cancelled
    List().AddPath(Movie("d.swf"), false);
    Cmd("SaveListCmd")->Execute();
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("d.swf"));
    EXPECT_EQ(form.RecentLists()->Paths(), QStringList{first});
    // A cancelled "Save as" changes nothing.
    Cmd("SaveAsListCmd")->Execute();
    EXPECT_EQ(List().FileName(), first);

    // Clear list closes the movie and keeps the file name.
    form.findChild<QAction*>("ClearListMI")->trigger();
    EXPECT_EQ(List().EntryCount(), 0);
    EXPECT_EQ(List().FileName(), first);
    EXPECT_TRUE(form.FMoviePath.isEmpty());
}

TEST_F(PanelTest, AddToListTakesSeveralFilesAtOnce) {
    TPlayerForm& form = MakeForm();
    ASSERT_TRUE(form.LoadMovie(Movie("a.swf"), true, true, true));
    Movie("b.swf");
    Movie("c.swf");
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    DialogAnswers answers([&mode, dir = FRuntime.path()](QFileDialog& dialog) {
        mode = dialog.fileMode();
        return QStringList{dir + "/c.swf", dir + "/b.swf"};
    });
    EXPECT_FALSE(List().HasNext());
    Cmd("AddToListCmd")->Execute();
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(Titles(), (QStringList{"a", "c", "b"}));
    EXPECT_TRUE(List().HasNext()); // entries now follow the playing one
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("a.swf"));
}

TEST_F(PanelTest, FileDialogsStartInTheMovieFolderThenInTheLastOneUsed) {
    TPlayerForm& form = MakeForm();
    QDir(FRuntime.path()).mkpath("movies");
    QDir(FRuntime.path()).mkpath("other");
    QStringList started;
    QStringList chosen;
    DialogAnswers answers([&](QFileDialog& dialog) {
        started << dialog.directory().absolutePath();
        return chosen;
    });
    // Nothing loaded: Save As has nothing to copy and asks nothing.
    EXPECT_FALSE(Cmd("SaveAsCmd")->Enabled());
    Cmd("SaveAsCmd")->Execute();
    form.SaveAsCmdExecute();
    EXPECT_TRUE(started.isEmpty());

    ASSERT_TRUE(form.LoadMovie(Movie("movies/a.swf"), true, true, true));
    for (const char* command : {"OpenCmd", "AddToListCmd", "OpenListCmd"})
        Cmd(command)->Execute();
    EXPECT_EQ(started, QStringList(3, FRuntime.filePath("movies"))) << started.join(' ').toStdString();

    // A file chosen elsewhere makes that folder the last one used; without a movie or a
    // playlist file, dialogs start there.
    chosen = {Movie("other/b.swf")};
    Cmd("AddToListCmd")->Execute();
    chosen.clear();
    form.CloseCmdExecute();
    started.clear();
    Cmd("OpenCmd")->Execute();
    EXPECT_EQ(started, QStringList{FRuntime.filePath("other")});
}

TEST_F(PanelTest, ScreenSaverSetUpAsksAboutAModifiedPlaylist) {
    TPlayerForm& form = MakeForm();
    // The first paint is over before the mode changes; in mode 2 it would load the
    // screen-saver playlist beside the test program.
    QApplication::processEvents();
    form.ScreenSaverMode = 2;
    List().SetFileName(FRuntime.filePath("screensaver.ztr"));
    List().AddPath(Movie("a.swf"), false);
    ASSERT_TRUE(List().Modified());
    QString question;
    AnswerNextBox(QMessageBox::Cancel, &question);
    form.close();
    EXPECT_EQ(question, "Playlist \"screensaver.ztr\" was modified. Do you want to save it?");
    EXPECT_FALSE(QFile::exists(FRuntime.filePath("screensaver.ztr")));
    form.show();
    AnswerNextBox(QMessageBox::Ok, &question);
    form.close();
    EXPECT_TRUE(QFile::exists(FRuntime.filePath("screensaver.ztr")));
    // In every other mode the window closes without asking.
    form.ScreenSaverMode = 0;
    List().AddPath(Movie("b.swf"), false);
    QString unexpected;
    form.show();
    AnswerNextBox(QMessageBox::Cancel, &unexpected, 20);
    form.close();
    EXPECT_TRUE(unexpected.isEmpty());
    QTest::qWait(300); // the answerer gives up before its text goes
}

TEST_F(PanelTest, LayoutLeftRightAndFloatingKeepTheWidth) {
    PutIni("[Options]\nListWidth=260\n[PlayerForm]\nL=100\nT=80\nW=800\nH=500\n");
    TPlayerForm& form = MakeForm();
    QDockWidget* panel = form.ListPanel;
    auto choose = [&](const char* item) {
        form.findChild<QAction*>(QString::fromLatin1(item))->trigger();
        QApplication::processEvents();
    };
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(form.dockWidgetArea(panel), Qt::RightDockWidgetArea);
    EXPECT_EQ(panel->width(), 260);
    EXPECT_EQ(panel->titleBarWidget(), form.ListCaptionPanel);

    choose("RightLayoutMI"); // already there: nothing changes
    EXPECT_EQ(form.FListDock, 1);
    choose("LeftLayoutMI");
    EXPECT_EQ(form.FListDock, 0);
    EXPECT_EQ(form.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(panel->isFloating());
    EXPECT_EQ(panel->width(), 260);
    EXPECT_LT(panel->geometry().right(), form.FlashPanel->mapTo(&form, QPoint(0, 0)).x());

    // Floating: 50 pixels into the window, caption bar gone, the caption as the title.
    choose("FloatLayoutMI");
    EXPECT_EQ(form.FListDock, 2);
    ASSERT_TRUE(panel->isFloating());
    EXPECT_EQ(panel->titleBarWidget(), nullptr);
    EXPECT_EQ(panel->windowTitle(), "Playlist");
    EXPECT_EQ(panel->width(), 260);
    EXPECT_EQ(form.FFloatX, panel->x());

    // Closing the floating window unchecks the command; running it shows the window again.
    EXPECT_TRUE(Cmd("ListCmd")->Checked());
    const QPoint place = panel->pos();
    panel->close();
    EXPECT_FALSE(Cmd("ListCmd")->Checked());
    Cmd("ListCmd")->Execute();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), place);

    // While hidden, a layout choice changes nothing; the submenu shows the layout in force.
    Cmd("ListCmd")->Execute();
    EXPECT_FALSE(panel->isVisible());
    choose("RightLayoutMI");
    EXPECT_EQ(form.FListDock, 2);
    emit form.findChild<QMenu*>("ListLayoutMI")->aboutToShow();
    EXPECT_TRUE(form.findChild<QAction*>("FloatLayoutMI")->isChecked());

    // Written at exit: the layout, the width and the floating window's place.
    Cmd("ListCmd")->Execute();
    form.SaveSettings();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("Options", "Dock", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Options", "ListWidth", -1), 260);
    EXPECT_EQ(ini.ReadInteger("Options", "FloatX", -1), panel->x());
    EXPECT_EQ(ini.ReadInteger("Options", "FloatY", -1), panel->y());
    EXPECT_EQ(ini.ReadInteger("Options", "FloatH", -1), panel->height());
    EXPECT_EQ(ini.ReadInteger("Options", "ShowList", -1), 1);

    // Back to the right edge with the width kept.
    choose("RightLayoutMI");
    EXPECT_FALSE(panel->isFloating());
    EXPECT_EQ(panel->titleBarWidget(), form.ListCaptionPanel);
    EXPECT_EQ(form.dockWidgetArea(panel), Qt::RightDockWidgetArea);
    EXPECT_EQ(panel->width(), 260);
    EXPECT_GE(panel->minimumWidth(), 100);
}

TEST_F(PanelTest, CaptionBarButtonHidesThePanel) {
    TPlayerForm& form = MakeForm();
    ASSERT_TRUE(form.ListPanel->isVisible());
    form.CloseInfoButton->click();
    EXPECT_FALSE(form.ListPanel->isVisible());
    EXPECT_FALSE(Cmd("ListCmd")->Checked());
    Cmd("ListCmd")->Execute();
    EXPECT_TRUE(form.ListPanel->isVisible());
    for (const char* name : {"PlaylistMenu", "PlayMI", "ClearListMI", "SortListMI", "ReverseListMI",
                             "RecentListsPopup", "RecListMI", "NoListsMI", "SaveMenu", "PlaylistTB",
                             "ListCaptionPanel"})
        EXPECT_NE(form.findChild<QObject*>(name), nullptr) << name;
}

TEST_F(PanelTest, DisabledCommandsShowTheEmbossedGreyPicture) {
    MakeForm();
    ASSERT_FALSE(Cmd("DelFromList")->Enabled());
    const QIcon icon = Cmd("DelFromList")->Action()->icon();
    const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(16, QIcon::Disabled).toImage();
    ASSERT_EQ(disabled.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(disabled.pixel(0, 15)), 0); // the background stays transparent
    int greys = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb p = disabled.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            const bool grey = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
            greys += grey && qRed(p) >= 96 && qRed(p) <= 223;
        }
    }
    EXPECT_GT(greys, 20);
    EXPECT_NE(normal, disabled);
}

TEST_F(PanelTest, LayoutFromTheSettingsAtStartUp) {
    const struct {
        const char* ini;
        bool visible;
        bool floating;
        Qt::DockWidgetArea area;
        int width;
    } cases[] = {
        {"Dock=0\nListWidth=300\n", true, false, Qt::LeftDockWidgetArea, 300},
        {"Dock=7\n", true, false, Qt::RightDockWidgetArea, 227},
        {"ShowList=0\nDock=0\n", false, false, Qt::LeftDockWidgetArea, 227},
        {"Dock=2\nFloatX=30\nFloatY=40\nFloatH=250\nListWidth=200\n", true, true,
         Qt::NoDockWidgetArea, 200},
    };
    for (const auto& c : cases) {
        PutIni(QByteArray("[Options]\n") + c.ini);
        TPlayerForm& form = MakeForm();
        QDockWidget* panel = form.ListPanel;
        EXPECT_EQ(panel->isVisible(), c.visible) << c.ini;
        EXPECT_EQ(form.Cmd("ListCmd")->Checked(), c.visible) << c.ini;
        EXPECT_EQ(panel->isFloating(), c.floating) << c.ini;
        if (c.visible && !c.floating) {
            EXPECT_EQ(form.dockWidgetArea(panel), c.area) << c.ini;
            EXPECT_EQ(panel->width(), c.width) << c.ini;
        }
        if (c.floating) {
            EXPECT_EQ(panel->geometry().size(), QSize(c.width, 250)) << c.ini;
            EXPECT_EQ(panel->pos(), QPoint(30, 40)) << c.ini;
        }
        FForm.reset();
    }
}

TEST_F(PanelTest, RecentMenusOfTheWindow) {
    PutIni("[Options]\nRecentFilesCount=2\n[Recent]\nCount=1\nItem0=/m/old.swf\n");
    TPlayerForm& form = MakeForm();
    auto* file = form.findChild<QMenu*>("FileMI");
    const QList<QAction*> items = file->actions();
    const qsizetype anchor = items.indexOf(form.RecentMI);
    ASSERT_GE(anchor, 0);
    EXPECT_EQ(items[anchor + 1]->text(), "/m/old.swf");
    // The drop-down of the open-playlist button, empty.
    const QList<QAction*> popup = form.RecentListsPopup->actions();
    ASSERT_EQ(popup.size(), 2);
    EXPECT_TRUE(popup[0]->isSeparator());
    EXPECT_EQ(popup[1]->text(), "(No playlists)");

    // Completed loads are listed, at most two.
    for (const char* name : {"a.swf", "b.swf"}) {
        ASSERT_TRUE(form.LoadMovie(Movie(name), true, true, true));
        form.Flash()->OnReadyStateChange(4);
    }
    EXPECT_EQ(form.RecentFiles()->Paths(),
              (QStringList{FRuntime.filePath("b.swf"), FRuntime.filePath("a.swf")}));
    // Choosing an item opens it.
    form.RecentFiles()->Items()[1]->trigger();
    EXPECT_EQ(form.FMoviePath, FRuntime.filePath("a.swf"));
    form.close();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("Recent", "Count", 0), 2);
    EXPECT_EQ(ini.ReadString("Recent", "Item1", ""), FRuntime.filePath("a.swf"));
}

} // namespace
