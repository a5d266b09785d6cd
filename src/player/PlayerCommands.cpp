// The main window's commands, declared once in a table, and the menus and bars that show them.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "controls/FormBuilder.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

namespace {

// Only the comparison with ckNone is used, to turn on auto-check; the radio behaviour of Play,
// Pause and Stop comes from the group index that InPlaybackGroup assigns, not from ckRadio.
enum TCheckKind { ckNone, ckToggle, ckRadio };
// The group index given to SetGroupIndex for the three playback commands.
constexpr int PlaybackGroup = 1;

using THandler = void (TPlayerForm::*)();

struct TCommandDef {
    const char* name;
    const char* caption;
    int shortCut;
    TCheckKind check;
    THandler handler; // null: the handler comes with a later part of the program
};

// Every command of the main window. Commands without a handler are shown disabled.
const TCommandDef commandTable[] = {
    {"OpenCmd", "Open", 16463, ckNone, &TPlayerForm::OpenCmdExecute},
    {"OpenUrlCmd", "Open from web", 24655, ckNone, &TPlayerForm::OpenUrlCmdExecute},
    {"SaveAsCmd", "Save &As...", 0, ckNone, &TPlayerForm::SaveAsCmdExecute},
    {"CloseCmd", "Close", 0, ckNone, &TPlayerForm::CloseCmdExecute},
    {"IECacheCmd", "&Internet Explorer", 0, ckNone, &TPlayerForm::IECacheCmdExecute},
    {"FirefoxCacheCmd", "Mozilla &Firefox", 0, ckNone, &TPlayerForm::FirefoxCacheCmdExecute},
    {"OperaCacheCmd", "&Opera", 0, ckNone, &TPlayerForm::OperaCacheCmdExecute},
    {"SnapshotCmd", "Take a snapshot", 32851, ckNone, &TPlayerForm::SnapshotCmdExecute},
    {"ExportVideoCmd", "Export video...", 0, ckNone, &TPlayerForm::ExportVideoCmdExecute},
    {"SetAsScreenSaverCmd", "Set as screen saver", 0, ckNone,
     &TPlayerForm::SetAsScreenSaverCmdExecute},
    {"FullScreenCmd", "&Full screen", 32781, ckNone, &TPlayerForm::FullScreenCmdExecute},
    {"AlwaysOnTopCmd", "Always on Top", 16468, ckToggle, &TPlayerForm::AlwaysOnTopCmdExecute},
    {"OptionsCmd", "Options...", 0, ckNone, &TPlayerForm::OptionsCmdExecute},
    {"ListCmd", "Playlist &editor", 32837, ckToggle, &TPlayerForm::ListCmdExecute},
    {"PlayCmd", "&Play", 0, ckRadio, &TPlayerForm::PlayCmdExecute},
    {"PauseCmd", "P&ause", 0, ckRadio, &TPlayerForm::PauseCmdExecute},
    {"StopCmd", "&Stop", 190, ckNone, &TPlayerForm::StopCmdExecute},
    {"PlayPauseCmd", "&Play/Pause", 32, ckNone, &TPlayerForm::PlayPauseCmdExecute},
    {"PrevCmd", "Previous movie", 16421, ckNone, &TPlayerForm::PrevCmdExecute},
    {"NextCmd", "Next movie", 16423, ckNone, &TPlayerForm::NextCmdExecute},
    {"Backward1Cmd", "Rewind 1 frame", 32805, ckNone, &TPlayerForm::Backward1CmdExecute},
    {"Forward1Cmd", "Forward 1 frame", 32807, ckNone, &TPlayerForm::Forward1CmdExecute},
    {"BackwardCmd", "Rewind 20 frames", 37, ckNone, &TPlayerForm::BackwardCmdExecute},
    {"ForwardCmd", "Forward 20 frames", 39, ckNone, &TPlayerForm::ForwardCmdExecute},
    {"GameModeCmd", "Game mode", 32839, ckToggle, &TPlayerForm::GameModeCmdExecute},
    {"RepeatCmd", "&Repeat", 0, ckToggle, &TPlayerForm::RepeatCmdExecute},
    {"VolUpCmd", "Up", 16422, ckNone, &TPlayerForm::VolUpCmdExecute},
    {"VolDownCmd", "Down", 16424, ckNone, &TPlayerForm::VolDownCmdExecute},
    {"MuteCmd", "Mute", 16461, ckToggle, &TPlayerForm::MuteCmdExecute},
    {"HelpCmd", "Online &help", 112, ckNone, &TPlayerForm::HelpCmdExecute},
    {"FlashInfoCmd", "Installed &Flash Information", 32880, ckNone,
     &TPlayerForm::FlashInfoCmdExecute},
    {"AboutCmd", "&About Zentrope...", 16496, ckNone, &TPlayerForm::AboutCmdExecute},
    {"AddToListCmd", "&Add to list", 45, ckNone, &TPlayerForm::AddToListCmdExecute},
    {"DelFromList", "&Delete from list", 46, ckNone, &TPlayerForm::DelFromListExecute},
    {"OpenListCmd", "&Open playlist...", 0, ckNone, &TPlayerForm::OpenListCmdExecute},
    {"SaveListCmd", "&Save playlist", 0, ckNone, &TPlayerForm::SaveListCmdExecute},
    {"SaveAsListCmd", "Save playlist as...", 0, ckNone,
     &TPlayerForm::SaveAsListCmdExecute},
    {"EntryCmd", "Playlist &entry", 0, ckNone, &TPlayerForm::EntryCmdExecute},
    {"StatisticsCmd", "Statistics", 24659, ckToggle, &TPlayerForm::StatisticsCmdExecute},
};

// StopCmd belongs to the playback radio group without checking itself when run.
bool InPlaybackGroup(const char* name) {
    // Names are compared by exact content, case included, so they must match the table's entries
    // character for character; StopCmd is ckNone, so it joins the group without auto-check.
    return qstrcmp(name, "PlayCmd") == 0 || qstrcmp(name, "PauseCmd") == 0 ||
           qstrcmp(name, "StopCmd") == 0;
}

} // namespace

// Yields null for a name that BuildCommands did not insert; BuildMenus dereferences the result, so
// every name it uses must be in commandTable and BuildCommands must run first.
TCommand* TPlayerForm::Cmd(const QString& name) const {
    return FCommandByName.value(name);
}

void TPlayerForm::BuildCommands(TFormBuilder& b) {
    FCommands = b.Begin(new TCommandList(this), QStringLiteral("MovieActionList"));
    for (const TCommandDef& def : commandTable) {
        const QString name = QString::fromLatin1(def.name);
        // Each command opens a builder scope named after itself inside MovieActionList; the End at
        // the loop's end closes it.
        TCommand* command = b.Begin(FCommands->Add(name), name);
        // The caption goes through the builder with a setter, so the builder can replace the
        // table's text later.
        b.Text(command, QStringLiteral("Caption"), QString::fromUtf8(def.caption),
               [command](const QString& v) { command->SetCaption(v); });
        command->SetShortCut(def.shortCut);
        command->SetAutoCheck(def.check != ckNone);
        if (InPlaybackGroup(def.name))
            command->SetGroupIndex(PlaybackGroup);
        if (def.handler) {
            // The member pointer is copied into a local so the lambda captures it by value, not
            // the loop's reference to the table entry.
            const THandler handler = def.handler;
            command->SetHandler([this, handler] { (this->*handler)(); });
        } else {
            command->SetEnabled(false);
        }
        // Shortcuts work while any widget of the window has the focus.
        command->Action()->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window lets its shortcut fire even for commands no menu shows,
        // such as AddToListCmd, OpenListCmd or EntryCmd.
        addAction(command->Action());
        FCommandByName.insert(name, command);
        b.End();
    }
    b.End();
    // Messages the command list reports through OnError are shown with ShowError.
    FCommands->OnError = [this](const QString& message) { ShowError(message); };
}

// Every Begin of a menu is closed by an End before that menu is added to its parent, so scopes
// mirror the menu tree.
void TPlayerForm::BuildMenus(TFormBuilder& b) {
    QMenuBar* mainMenu = b.Begin(new QMenuBar(this), QStringLiteral("MainMenu"));
    setMenuBar(mainMenu);

    // A submenu or top menu with its caption passed through the translation hook.
    auto menu = [&](QWidget* parent, const QString& name, const QString& caption) {
        auto* m = b.Begin(new QMenu(parent), name);
        b.Text(m, QStringLiteral("Caption"), caption, [m](const QString& v) { m->setTitle(v); });
        return m;
    };
    // The menu shows the command's own action, so its check state, enabled state and shortcut are
    // shared with the command.
    auto item = [&](QMenu* m, const char* command) { m->addAction(Cmd(command)->Action()); };
    auto separator = [&](QMenu* m, const QString& name) {
        QAction* s = m->addSeparator();
        // Separators are named through the builder like other items, even though they carry no
        // text.
        b.Add(s, name);
        return s;
    };
    // A menu item of its own (not bound to a command); disabled until its handler exists.
    auto plain = [&](QMenu* m, const QString& name, const QString& caption,
                     std::function<void()> handler = {}) {
        // A plain item opens and closes its scope at once, since it holds nothing.
        QAction* a = b.Begin(new QAction(m), name);
        b.Text(a, QStringLiteral("Caption"), caption, [a](const QString& v) { a->setText(v); });
        b.End();
        m->addAction(a);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        else
            a->setEnabled(false);
        return a;
    };
    int n = 0;
    // Names run N1, N2, ... in call order: the File menu takes N1 to N4, so adding a separator
    // earlier renames every later one.
    auto sepName = [&n] { return QStringLiteral("N%1").arg(++n); };

    QMenu* file = menu(mainMenu, QStringLiteral("FileMI"), QStringLiteral("&File"));
    item(file, "OpenCmd");
    item(file, "OpenUrlCmd");
    item(file, "SaveAsCmd");
    item(file, "CloseCmd");
    separator(file, sepName());
    QMenu* cache =
        menu(file, QStringLiteral("BrowserCacheMI"), QStringLiteral("Browser &cache to playlist"));
    item(cache, "IECacheCmd");
    item(cache, "FirefoxCacheCmd");
    item(cache, "OperaCacheCmd");
    b.End();
    file->addMenu(cache);
    separator(file, sepName());
    item(file, "SnapshotCmd");
    item(file, "ExportVideoCmd");
    separator(file, sepName());
    item(file, "SetAsScreenSaverCmd");
    // This separator is kept in RecentMI and named apart from the numbered ones, so the count
    // skips it and the next separator is N4.
    RecentMI = separator(file, QStringLiteral("RecentMI"));
    separator(file, sepName());
    plain(file, QStringLiteral("ExitMI"), QStringLiteral("E&xit"), [this] { ExitMIClick(); });
    b.End();
    mainMenu->addMenu(file);

    QMenu* view = menu(mainMenu, QStringLiteral("ViewMI"), QStringLiteral("&View"));
    item(view, "FullScreenCmd");
    QMenu* quality = menu(view, QStringLiteral("QualityMI"), QStringLiteral("Quality"));
    // A QActionGroup is exclusive by default, so checking one quality unchecks the others; none is
    // checked at start.
    auto* qualityGroup = new QActionGroup(quality);
    for (auto [name, caption] :
         {std::pair{"LowMI", "Low"}, {"MedMI", "Medium"}, {"HighMI", "High"}})
        qualityGroup->addAction(plain(quality, name, caption))->setCheckable(true);
    b.End();
    view->addMenu(quality);
    QMenu* zoom = menu(view, QStringLiteral("ZoomMI"), QStringLiteral("Zoom"));
    auto* zoomGroup = new QActionGroup(zoom);
    for (auto [name, caption] :
         {std::pair{"NormalZoomMI", "100%"}, {"N501", "200%"}, {"N2001", "400%"}})
        zoomGroup->addAction(plain(zoom, name, caption))->setCheckable(true);
    // The first action added is the 100% item, which starts checked.
    zoomGroup->actions().first()->setChecked(true);
    b.End();
    view->addMenu(zoom);
    separator(view, sepName());
    item(view, "ListCmd");
    QMenu* layout = menu(view, QStringLiteral("ListLayoutMI"), QStringLiteral("Playlist layout"));
    auto* layoutGroup = new QActionGroup(layout);
    for (auto [name, caption] : {std::pair{"LeftLayoutMI", "Left"},
                                 {"RightLayoutMI", "Right"},
                                 {"FloatLayoutMI", "Floating"}})
        layoutGroup->addAction(plain(layout, name, caption))->setCheckable(true);
    b.End();
    view->addMenu(layout);
    separator(view, sepName());
    // The scale items sit directly in the View menu, so there is no submenu scope to open or
    // close.
    auto* scaleGroup = new QActionGroup(view);
    for (auto [name, caption] : {std::pair{"ShowAllMI", "Show All"},
                                 {"NoborderMI", "No border"},
                                 {"ExactFitMI", "Exact Fit"},
                                 {"NoscaleMI", "No scale"}})
        scaleGroup->addAction(plain(view, name, caption))->setCheckable(true);
    separator(view, sepName());
    item(view, "AlwaysOnTopCmd");
    item(view, "StatisticsCmd");
    item(view, "OptionsCmd");
    b.End();
    mainMenu->addMenu(view);

    QMenu* play = menu(mainMenu, QStringLiteral("MovieMI"), QStringLiteral("&Play"));
    for (const char* c : {"PlayCmd", "PauseCmd", "StopCmd", "PlayPauseCmd"})
        item(play, c);
    separator(play, sepName());
    item(play, "PrevCmd");
    item(play, "NextCmd");
    separator(play, sepName());
    for (const char* c : {"Backward1Cmd", "Forward1Cmd", "BackwardCmd", "ForwardCmd"})
        item(play, c);
    separator(play, sepName());
    item(play, "RepeatCmd");
    item(play, "GameModeCmd");
    separator(play, sepName());
    // The volume submenu is nested in Play, so its End comes before Play's.
    QMenu* volume = menu(play, QStringLiteral("VolumeMI"), QStringLiteral("Volume"));
    item(volume, "VolUpCmd");
    item(volume, "VolDownCmd");
    separator(volume, sepName());
    item(volume, "MuteCmd");
    b.End();
    play->addMenu(volume);
    b.End();
    mainMenu->addMenu(play);

    QMenu* help = menu(mainMenu, QStringLiteral("HelpMI"), QStringLiteral("&Help"));
    item(help, "HelpCmd");
    // Plain items given a handler stay enabled and run it on triggered.
    plain(help, QStringLiteral("VisitSiteMI"), QStringLiteral("&Visit Player website"),
          [this] { VisitSiteMIClick(); });
    plain(help, QStringLiteral("CheckUpMI"), QStringLiteral("&Check for Player upgrade"),
          [this] { CheckUpMIClick(); });
    item(help, "FlashInfoCmd");
    separator(help, sepName());
    item(help, "AboutCmd");
    b.End();
    mainMenu->addMenu(help);

    // Closes the MainMenu scope opened with the menu bar.
    b.End(); // MainMenu
}
