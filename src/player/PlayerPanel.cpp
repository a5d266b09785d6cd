// The playlist panel: its caption bar, list and tool bar, the list's pop-up menu, the playlist
// commands, and the question about a modified playlist when the screen-saver set-up closes.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "controls/DropFilesPanel.h"
#include "controls/EventHook.h"
#include "controls/FormBuilder.h"
#include "controls/ImageList.h"
#include "controls/ProgramIcons.h"
#include "i18n/TranslateComponent.h"
#include "playlist/PlayListDialogs.h"
#include "playlist/PlayListHelper.h"
#include "playlist/PlayListModel.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The part of a playlist's path shown after the panel's caption.
QString ListDisplayName(const QString& path) {
    // For example, "/lists/games.ztr" gives "games.ztr".
    return QFileInfo(path).fileName();
}

// Saves the playlist under name, asking for one when it is ""; a cancelled dialog changes
// nothing.
void SaveListAs(TPlayerForm& form, const QString& name) {
    // SavePlaylist returns the name actually used. After a save, the list takes that name, the
    // caption shows it, and it joins the recent playlists.
    const QString saved = form.PlayList()->SavePlaylist(name);
    if (saved.isEmpty())
        return;
    form.PlayList()->SetFileName(saved);
    form.SetPlaylistCaption(form.BaseCaption + QStringLiteral(" - ") + ListDisplayName(saved));
    form.AddRecentList(saved);
}

} // namespace

void TPlayerForm::BuildListPanel(TFormBuilder& b) {
    // The menus are built first because the tool bar below attaches RecentListsPopup and SaveMenu
    // to its buttons. Each b.Begin is closed by a b.End in nesting order.
    BuildPlaylistMenus(b);

    ListPanel = b.Begin(new QDockWidget(this), QStringLiteral("ListPanel"));
    // Closable gives the floating window its close button; docked, the caption bar has its own.
    ListPanel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                           QDockWidget::DockWidgetClosable);
    ListPanel->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    // Files dropped on any part of the panel are added to the list.
    const auto dropped = [this](TDropFilesMessage& message) { FormDropFiles(message); };

    auto* caption = b.Begin(new TDropFilesPanel(ListPanel), QStringLiteral("ListCaptionPanel"));
    caption->OnDropFiles = dropped;
    ListCaptionPanel = caption;
    ListCaptionPanel->setFixedHeight(26);
    ListCaptionPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* captionLayout = new QHBoxLayout(ListCaptionPanel);
    captionLayout->setContentsMargins(6, 0, 2, 0);
    ListCaptionLabel = new QLabel(ListCaptionPanel);
    // The label's text comes through b.Text under "Caption", with "Playlist" as the default; the
    // lambda applies each value given.
    b.Text(ListCaptionPanel, QStringLiteral("Caption"), QStringLiteral("Playlist"),
           [this](const QString& v) { ListCaptionLabel->setText(v); });
    captionLayout->addWidget(ListCaptionLabel, 1);
    CloseInfoButton = b.Begin(new QToolButton(ListCaptionPanel), QStringLiteral("CloseInfoButton"));
    b.Text(CloseInfoButton, QStringLiteral("Hint"), QStringLiteral("Hide playlist"),
           [this](const QString& v) { CloseInfoButton->setToolTip(v); });
    CloseInfoButton->setAutoRaise(true);
    CloseInfoButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // Unchecking ListCmd keeps the command's check state matching the hidden panel.
    connect(CloseInfoButton, &QToolButton::clicked, this, [this] {
        ShowPlaylist(false);
        Cmd(QStringLiteral("ListCmd"))->SetChecked(false);
    });
    b.End();
    captionLayout->addWidget(CloseInfoButton);
    b.End(); // ListCaptionPanel
    // The caption panel replaces the dock's title bar, so moving and floating the panel go through
    // it.
    ListPanel->setTitleBarWidget(ListCaptionPanel);

    auto* body = new TDropFilesPanel(ListPanel);
    body->setObjectName(QStringLiteral("ListBody"));
    body->OnDropFiles = dropped;
    body->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(1, 1, 1, 1);
    bodyLayout->setSpacing(0);
    // The playlist model is bound to this view when the playlist comes (it owns the rows).
    PlayListView = b.Begin(new QListView(body), QStringLiteral("PlayListView"));
    PlayListView->setFrameShape(QFrame::NoFrame);
    PlayListView->setSelectionMode(QAbstractItemView::SingleSelection);
    PlayListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PlayListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PlayListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PlaylistMenu->popup(PlayListView->viewport()->mapToGlobal(at));
    });
    b.End();
    bodyLayout->addWidget(PlayListView, 1);

    PlaylistTB = b.Begin(new QToolBar(body), QStringLiteral("PlaylistTB"));
    PlaylistTB->setIconSize(QSize(16, 16));
    PlaylistTB->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A null command adds a separator. A non-null menu turns that button into a split button with
    // a drop-down.
    const std::pair<const char*, QMenu*> listButtons[] = {
        {"OpenListCmd", RecentListsPopup}, {"SaveListCmd", SaveMenu}, {nullptr, nullptr},
        {"AddToListCmd", nullptr},         {"DelFromList", nullptr},  {nullptr, nullptr}};
    for (const auto& [command, dropDown] : listButtons) {
        if (!command) {
            PlaylistTB->addSeparator();
            continue;
        }
        QAction* action = Cmd(QString::fromLatin1(command))->Action();
        PlaylistTB->addAction(action);
        // widgetForAction finds the button only after addAction has created it.
        if (auto* button = qobject_cast<QToolButton*>(PlaylistTB->widgetForAction(action));
            button && dropDown) {
            button->setMenu(dropDown);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    b.End();
    bodyLayout->addWidget(PlaylistTB);
    ListPanel->setWidget(body);
    b.End(); // ListPanel

    addDockWidget(Qt::RightDockWidgetArea, ListPanel);
    // The panel is docked on the right at FListWidth wide and starts hidden. Icons and docking are
    // set up after the tool bar actions exist.
    ListPanel->resize(FListWidth, ListPanel->height());
    ListPanel->hide();
    ApplyProgramIcons();
    InitDocking();
}

void TPlayerForm::BuildPlaylistMenus(TFormBuilder& b) {
    auto plain = [&](QMenu* m, const QString& name, const QString& caption,
                     std::function<void()> handler) {
        QAction* a = b.Begin(new QAction(m), name);
        b.Text(a, QStringLiteral("Caption"), caption, [a](const QString& v) { a->setText(v); });
        b.End();
        m->addAction(a);
        connect(a, &QAction::triggered, this, std::move(handler));
        return a;
    };
    auto separator = [&](QMenu* m, const QString& name) { return b.Add(m->addSeparator(), name); };
    auto item = [&](QMenu* m, const char* command) { m->addAction(Cmd(command)->Action()); };

    PlaylistMenu = b.Begin(new QMenu(this), QStringLiteral("PlaylistMenu"));
    // Its caption is the Play command's, taken each time the menu opens.
    PlayMI = b.Add(new QAction(PlaylistMenu), QStringLiteral("PlayMI"));
    connect(PlayMI, &QAction::triggered, this, [this] { PlaySelected(); });
    QFont bold = PlayMI->font();
    bold.setBold(true);
    PlayMI->setFont(bold);
    PlaylistMenu->addAction(PlayMI);
    PlaylistMenu->setDefaultAction(PlayMI);
    separator(PlaylistMenu, QStringLiteral("PlaylistN1"));
    item(PlaylistMenu, "OpenListCmd");
    item(PlaylistMenu, "SaveListCmd");
    separator(PlaylistMenu, QStringLiteral("PlaylistN2"));
    item(PlaylistMenu, "AddToListCmd");
    item(PlaylistMenu, "DelFromList");
    separator(PlaylistMenu, QStringLiteral("PlaylistN3"));
    plain(PlaylistMenu, QStringLiteral("ClearListMI"), QStringLiteral("&Clear list"),
          [this] { ClearListClick(); });
    QMenu* sort = b.Begin(new QMenu(PlaylistMenu), QStringLiteral("SortListMI"));
    b.Text(sort, QStringLiteral("Caption"), QStringLiteral("Sort list"),
           [sort](const QString& v) { sort->setTitle(v); });
    const std::pair<const char*, const char*> sortItems[] = {
        {"SortByTitleMI", "Sort list by title"},
        {"SortByFileNameMI", "Sort list by filename"},
        {"SortByPathMI", "Sort list by path and filename"},
        {"SortBySizeMI", "Sort list by filesize"},
    };
    // mode is each item's position in sortItems (title 0, file name 1, path 2, size 3). It is
    // captured by value, so each item keeps its own value.
    int mode = 0;
    for (const auto& [name, caption] : sortItems) {
        plain(sort, QString::fromLatin1(name), QString::fromLatin1(caption),
              [this, mode] { SortClick(mode); });
        ++mode;
    }
    separator(sort, QStringLiteral("PlaylistN4"));
    plain(sort, QStringLiteral("ReverseListMI"), QStringLiteral("Reverse list"),
          [this] { SortClick(TPlayListHelper::SortReverse); });
    b.End();
    PlaylistMenu->addMenu(sort);
    separator(PlaylistMenu, QStringLiteral("PlaylistN5"));
    item(PlaylistMenu, "EntryCmd");
    // The Play item is enabled only while a row is selected.
    connect(PlaylistMenu, &QMenu::aboutToShow, this, [this] {
        PlayMI->setText(Cmd(QStringLiteral("PlayCmd"))->Caption());
        PlayMI->setEnabled(FPlayList && FPlayList->SelectedRow() != NoRow);
    });
    b.End();

    RecentListsPopup = b.Begin(new QMenu(this), QStringLiteral("RecentListsPopup"));
    RecListMI = separator(RecentListsPopup, QStringLiteral("RecListMI"));
    // Removed once a recent playlist is listed; choosing it does nothing.
    QAction* none = b.Begin(new QAction(RecentListsPopup), QStringLiteral("NoListsMI"));
    b.Text(none, QStringLiteral("Caption"), QStringLiteral("(No playlists)"),
           [none](const QString& v) { none->setText(v); });
    b.End();
    none->setData(-1);
    RecentListsPopup->addAction(none);
    // RecListMI is the menu's first item. Without this, Qt would hide it as a leading separator.
    RecentListsPopup->setSeparatorsCollapsible(false);
    b.End();

    SaveMenu = b.Begin(new QMenu(this), QStringLiteral("SaveMenu"));
    plain(SaveMenu, QStringLiteral("SaveListMI"), QStringLiteral("Save playlist"),
          [this] { Cmd(QStringLiteral("SaveListCmd"))->Execute(); });
    plain(SaveMenu, QStringLiteral("SaveAsListMI"), QStringLiteral("Save playlist as..."),
          [this] { Cmd(QStringLiteral("SaveAsListCmd"))->Execute(); });
    b.End();
}

void TPlayerForm::ApplyProgramIcons() {
    using P = TProgramPicture;
    const std::pair<const char*, P> icons[] = {
        {"OpenCmd", P::Open},           {"OpenUrlCmd", P::OpenUrl},
        {"SaveAsCmd", P::SaveAs},       {"CloseCmd", P::Close},
        {"SnapshotCmd", P::Snapshot},   {"FullScreenCmd", P::FullScreen},
        {"OptionsCmd", P::Options},     {"ListCmd", P::Playlist},
        {"PlayCmd", P::Play},           {"PauseCmd", P::Pause},
        {"StopCmd", P::Stop},           {"PrevCmd", P::Previous},
        {"NextCmd", P::Next},           {"MuteCmd", P::Mute},
        {"HelpCmd", P::Help},           {"AboutCmd", P::About},
        {"AddToListCmd", P::AddToList}, {"DelFromList", P::DelFromList},
        {"OpenListCmd", P::OpenList},   {"SaveListCmd", P::SaveList},
    };
    // Every picture is added in enum order, so a picture's enum value is its index in the list.
    // Disabled images are derived from these using the system highlight colour.
    THImageList movieImages;
    for (int i = 0; i < static_cast<int>(P::Count); ++i)
        movieImages.Add(ProgramPicture(static_cast<P>(i)));
    THImageList disabledImages;
    movieImages.DeriveDisabledImages(&disabledImages, SystemHighlight());
    for (const auto& [command, picture] : icons) {
        // Commands that Cmd does not find are skipped.
        if (TCommand* c = Cmd(QString::fromLatin1(command)))
            c->Action()->setIcon(movieImages.Icon(static_cast<int>(picture), &disabledImages));
    }
    // Save As list uses the same picture as Save list.
    Cmd(QStringLiteral("SaveAsListCmd"))
        ->Action()
        ->setIcon(movieImages.Icon(static_cast<int>(P::SaveList), &disabledImages));
}

void TPlayerForm::InitPlaylistPanel() {
    // Files dropped on the movie area are opened (PlayerDrop.cpp).
    setAcceptDrops(true);
    // These stay disabled until the model reports a selected row; row NoRow disables them again.
    Cmd(QStringLiteral("DelFromList"))->SetEnabled(false);
    Cmd(QStringLiteral("EntryCmd"))->SetEnabled(false);
    connect(FPlayListModel, &TPlayListModel::SelectedRowChanged, this, [this](int row) {
        Cmd(QStringLiteral("DelFromList"))->SetEnabled(row != NoRow);
        Cmd(QStringLiteral("EntryCmd"))->SetEnabled(row != NoRow);
    });
    // Double-click anywhere in the list and Enter play the selected row.
    TEventHook::Install(PlayListView->viewport(), [this](QEvent* event) {
        // The double-click is consumed, so the view's own double-click handling does not run.
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        PlaySelected();
        return true;
    });
    TEventHook::Install(PlayListView, [this](QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the keypad key; both play the row.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        PlaySelected();
        return true;
    });
    // Files dragged from a file manager onto the list: added like any drop on the panel. Rows
    // dragged inside the list are the view's own.
    for (QObject* target :
         {static_cast<QObject*>(PlayListView), static_cast<QObject*>(PlayListView->viewport())}) {
        TEventHook::Install(target, [this](QEvent* event) {
            switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
                // The result of AcceptFileDrag decides whether the event is consumed. Drags that
                // carry no files pass on to the view.
                return AcceptFileDrag(static_cast<QDropEvent*>(event));
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (!AcceptFileDrag(drop))
                    return false;
                // DropOnPanel tells FormDropFiles that the files came to the panel, so they are
                // added to the list.
                FormDropFiles({DroppedFiles(drop->mimeData()), DropOnPanel});
                return true;
            }
            default:
                return false;
            }
        });
    }
}

void TPlayerForm::SetPlaylistCaption(const QString& text) {
    // The label and the floating window's title always show the same text.
    ListCaptionLabel->setText(text);
    // The floating window shows it as its title.
    ListPanel->setWindowTitle(text);
}

void TPlayerForm::PlaySelected() {
    // Not while a started program is waited for.
    const QString path = FExecuting ? QString() : FPlayList->SelectedPath();
    if (path.isEmpty())
        return;
    // PlayCmd runs only after a successful load and only when autoplay is on.
    if (LoadMovie(path, false, false, true) && FAutoPlay)
        Cmd(QStringLiteral("PlayCmd"))->Execute();
}

void TPlayerForm::AddToListCmdExecute() {
    // The chosen files are appended without being loaded; a cancelled dialog adds nothing.
    for (const QString& file : AskAddFileNames(this, DialogFolder()))
        FPlayList->AddPath(file, false);
    // Next becomes available when entries now follow the playing one.
    FPlayList->UpdateNavigation(FPlayList->Current());
}

void TPlayerForm::DelFromListExecute() {
    Cmd(QStringLiteral("DelFromList"))->SetEnabled(false);
    Cmd(QStringLiteral("EntryCmd"))->SetEnabled(false);
    // A returned "@" closes the movie as Clear list does. Any other value is loaded, and an empty
    // value loads nothing.
    const QString next = FPlayList->DeleteSelected();
    UpdateLoop();
    if (next == QStringLiteral("@"))
        CloseCmdExecute(nullptr);
    else
        LoadMovie(next, false, false, true);
}

void TPlayerForm::ClearListClick() {
    // A null sender keeps the playlist's file name and caption while the entries go.
    CloseCmdExecute(nullptr);
}

void TPlayerForm::SortClick(int mode) {
    FPlayList->Sort(mode);
}

void TPlayerForm::OpenListCmdExecute() {
    const QString file = AskPlaylistOpenName(this, DialogFolder());
    if (!file.isEmpty())
        OpenFile(file, true, false);
}

void TPlayerForm::SaveListCmdExecute() {
    // With no file name, the empty name makes SaveListAs ask for one.
    SaveListAs(*this, FPlayList->FileName());
}

void TPlayerForm::SaveAsListCmdExecute() {
    SaveListAs(*this, QString());
}

void TPlayerForm::AskSaveModifiedPlaylist() {
    // The question is asked only in ScreenSaverMode 2, and only for a playlist with unsaved
    // changes.
    if (ScreenSaverMode != 2 || !FPlayList || !FPlayList->Modified())
        return;
    QString question = TranslateString(QStringLiteral("SavePlaylistQ"));
    // Every "%s" is replaced here, unlike FormatMessage, which replaces only the first.
    question.replace(QStringLiteral("%s"), ListDisplayName(FPlayList->FileName()));
    // Any answer but OK leaves the changes unsaved.
    if (ShowMessageBox(question, QStringLiteral("Confirm"), mbOkCancel | mbIconInformation) != idOk)
        return;
    // The window closes either way; a save that fails is still reported.
    try {
        // With no file name, SavePlaylist receives the empty name, which asks for one.
        FPlayList->SavePlaylist(FPlayList->FileName());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}
