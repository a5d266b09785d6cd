// The main window's construction, first show and activation, closing and destruction.

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "app/WindowPlacement.h"
#include "controls/Command.h"
#include "controls/ExtPanel.h"
#include "controls/FormBuilder.h"
#include "controls/NTrackBar.h"
#include "dialogs/WebLinks.h"
#include "i18n/TranslateComponent.h"
#include "platform/Folders.h"
#include "playlist/PlayListHelper.h"
#include "playlist/PlayListModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The window's client size as designed.
constexpr int DesignWidth = 668;
constexpr int DesignHeight = 463;

} // namespace

TPlayerForm::TPlayerForm(TFlashControlMaker makeControl, QWidget* parent)
    : QMainWindow(parent), FMakeControl(std::move(makeControl)) {
    BuildForm();
    FormCreate();
}

TPlayerForm::~TPlayerForm() {
    FormDestroy();
}

void TPlayerForm::BuildForm() {
    TFormBuilder b(this, QStringLiteral("PlayerForm"));
    b.Text(this, QStringLiteral("Caption"), QString::fromLatin1(ApplicationName),
           [this](const QString& v) { setWindowTitle(v); });

    // The message table is stored with the window; its lines pass the hook like any list.
    FLang = b.Begin(new TTranslateComponent(this), QStringLiteral("Lang"));
    FLang->SetItems(b.Lines(FLang, TTranslateComponent::BuiltInLines()));
    b.End();
    FLang->MakeCurrent();

    BuildCommands(b);
    BuildMenus(b);

    auto* client = b.Begin(new QWidget(this), QStringLiteral("ClientPanel"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    setCentralWidget(client);

    auto* flashPanel = b.Begin(new QFrame(client), QStringLiteral("FlashPanel"));
    FlashPanel = flashPanel;
    flashPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    flashPanel->setLineWidth(1);
    flashPanel->setMinimumSize(100, 50);
    flashPanel->setAutoFillBackground(true);
    auto* flashLayout = new QVBoxLayout(flashPanel);
    flashLayout->setContentsMargins(1, 1, 1, 1);
    flashLayout->setSpacing(0);
    // The movie control takes this place; until then a black area fills it.
    auto* moviePlace = new QWidget(flashPanel);
    moviePlace->setObjectName(QStringLiteral("MoviePlace"));
    flashLayout->addWidget(moviePlace, 1);
    BuildBars(b);
    b.End(); // FlashPanel
    clientLayout->addWidget(flashPanel, 1);

    ControlPanel = b.Add(new TExtPanel(client), QStringLiteral("ControlPanel"));
    ControlPanel->setFixedHeight(5);
    ControlPanel->setAutoFillBackground(true);
    QPalette black = ControlPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    ControlPanel->setPalette(black);
    ControlPanel->hide();
    clientLayout->addWidget(ControlPanel);
    b.End(); // ClientPanel

    BuildListPanel(b);

    resize(DesignWidth, DesignHeight + menuBar()->sizeHint().height());
    // Key preview: the window sees keys before its controls (game mode and the like).
    setFocusPolicy(Qt::StrongFocus);
}

void TPlayerForm::BuildBars(TFormBuilder& b) {
    auto* layout = static_cast<QVBoxLayout*>(FlashPanel->layout());

    Trackbar = b.Begin(new QSlider(Qt::Horizontal, FlashPanel), QStringLiteral("Trackbar"));
    Trackbar->setFixedHeight(27);
    Trackbar->setRange(0, 0);
    b.End();
    layout->addWidget(Trackbar);

    ToolBar = b.Begin(new QToolBar(FlashPanel), QStringLiteral("ToolBar"));
    ToolBar->setFixedHeight(25);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    const struct {
        const char* command;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {"PlayCmd", QStyle::SP_MediaPlay},
        {"PauseCmd", QStyle::SP_MediaPause},
        {"StopCmd", QStyle::SP_MediaStop},
        {nullptr, {}},
        {"PrevCmd", QStyle::SP_MediaSkipBackward},
        {"NextCmd", QStyle::SP_MediaSkipForward},
        {nullptr, {}},
        {"ListCmd", QStyle::SP_FileDialogDetailedView},
        {nullptr, {}},
        {"AboutCmd", QStyle::SP_MessageBoxInformation},
    };
    for (const auto& button : buttons) {
        if (!button.command) {
            ToolBar->addSeparator();
            continue;
        }
        TCommand* command = Cmd(QString::fromLatin1(button.command));
        command->Action()->setIcon(style()->standardIcon(button.icon));
        ToolBar->addAction(command->Action());
    }
    sepPanel = b.Add(new QWidget(ToolBar), QStringLiteral("sepPanel"));
    sepPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar->addWidget(sepPanel);
    MuteButton = b.Add(new QToolButton(ToolBar), QStringLiteral("MuteButton"));
    Cmd(QStringLiteral("MuteCmd"))
        ->Action()
        ->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    MuteButton->setDefaultAction(Cmd(QStringLiteral("MuteCmd"))->Action());
    MuteButton->setAutoRaise(true);
    ToolBar->addWidget(MuteButton);
    VolumeBar = b.Begin(new TNTrackBar(Qt::Horizontal, ToolBar), QStringLiteral("VolumeBar"));
    b.Text(VolumeBar, QStringLiteral("Hint"), QStringLiteral("Volume control"),
           [this](const QString& v) { VolumeBar->setToolTip(v); });
    VolumeBar->setRange(0, 50); // the volume component sets 0..255 when it binds the bar
    VolumeBar->setFixedSize(70, 22);
    VolumeBar->setSingleStep(4);
    VolumeBar->setPageStep(8);
    VolumeBar->setTickPosition(QSlider::NoTicks);
    VolumeBar->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    b.End();
    ToolBar->addWidget(VolumeBar);
    b.End(); // ToolBar
    layout->addWidget(ToolBar);

    BottomPanel = b.Begin(new QFrame(FlashPanel), QStringLiteral("BottomPanel"));
    BottomPanel->setFixedHeight(29);
    BottomPanel->setAutoFillBackground(true);
    QPalette black = BottomPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    BottomPanel->setPalette(black);
    auto* bottomLayout = new QHBoxLayout(BottomPanel);
    bottomLayout->setContentsMargins(0, 0, 6, 0);
    bottomLayout->setSpacing(2);
    StatusLabel = b.Begin(new QLabel(BottomPanel), QStringLiteral("StatusLabel"));
    b.Text(StatusLabel, QStringLiteral("Hint"), QStringLiteral("Player status"),
           [this](const QString& v) { StatusLabel->setToolTip(v); });
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    b.End();
    FrameLabel = b.Begin(new QLabel(BottomPanel), QStringLiteral("FrameLabel"));
    b.Text(FrameLabel, QStringLiteral("Caption"), QStringLiteral("1"),
           [this](const QString& v) { FrameLabel->setText(v); });
    FrameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b.End();
    TotalLabel = b.Begin(new QLabel(BottomPanel), QStringLiteral("TotalLabel"));
    b.Text(TotalLabel, QStringLiteral("Caption"), QStringLiteral("/ 100"),
           [this](const QString& v) { TotalLabel->setText(v); });
    b.End();
    bottomLayout->addWidget(StatusLabel, 1);
    bottomLayout->addWidget(FrameLabel);
    bottomLayout->addWidget(TotalLabel);
    b.End(); // BottomPanel
    layout->addWidget(BottomPanel);
}

void TPlayerForm::FormCreate() {
    // 1. Keys and the executable-entry state.
    FSnapshotKey = 83;
    FAllowExecute = false;
    FPopupDescription = false;
    // 2. The state words of the status line.
    FPlayingText = TranslateString(QStringLiteral("PlayingState"));
    FPausedText = TranslateString(QStringLiteral("PausedState"));
    FStoppedText = TranslateString(QStringLiteral("StoppedState"));
    // 3. Playlist layout start values.
    FListDock = 1;
    FListWidth = 227;
    BaseCaption = ListCaptionLabel->text();
    // 4. The movie area is black.
    QPalette black = FlashPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    FlashPanel->setPalette(black);
    // The bars along the bottom keep the desktop's colours.
    QPalette normal = QApplication::palette();
    normal.setResolveMask(~QPalette::ResolveMask(0));
    for (QWidget* bar : {static_cast<QWidget*>(Trackbar), static_cast<QWidget*>(ToolBar)}) {
        bar->setPalette(normal);
        bar->setAutoFillBackground(true);
    }
    FZoom = 100;
    // 6. The playlist model, shown by the list view.
    FPlayList = std::make_unique<TPlayListHelper>();
    FPlayListModel = new TPlayListModel(*FPlayList, this);
    FPlayListModel->AttachView(PlayListView);
    InitPlaylistPanel();
    InitPlayback();
    // 7. The game-mode table takes the shortcuts before the settings can change them.
    InitInput();
    InitViewModes();
    InitSnapshots();
    // 8. The movie control; without it the program cannot run.
    if (!CreateFlashControl()) {
        FPluginMissing = true;
        if (ShowMessageBox(TranslateString(QStringLiteral("PluginNotFound")), QString(),
                           mbYesNo | mbIconError) == idYes)
            OpenWebAddress(SiteAddress(QStringLiteral("/go/getflashplayer")), false);
        ShowMessageBox(TranslateString(QStringLiteral("PluginRequired")), QString(),
                       mbOk | mbIconError);
        return;
    }
    // 9. Web links carry the product tag.
    SetProductTag(QStringLiteral("ztr"));
    // 10. Caption.
    setWindowTitle(QString::fromLatin1(ProductTitle));
    FIdleCaption = windowTitle();
    // 11.
    FMoviePath.clear();
    // 12. The volume component on the volume bar, and the mute point (PlayerVolume.cpp).
    CreateVolumeControl();
    // 13.
    FAutoPlay = true;
    FMinLengthForAutoNext = 50;
    FAutoClose = false;
    // 14. Placement and settings.
    if (TIniFile* ini = SettingsFile()) {
        FPendingWindowState = LoadWindowPlacement(*ini, this, QString());
        LoadSettings();
    }
    CreateRecentLists();
    // 16.
    FFullScreen = false;
    HintsFromCaptions(FCommands);
    EnablePlayback(false);
    // 17. Screen-saver roles of a ".scr" copy.
    ScreenSaverMode = 0;
    if (AppState().ScreenSaverFile) {
        if (FindCmdLineSwitch(QStringLiteral("s"), SwitchChars(), true))
            ScreenSaverMode = 1;
        else if (FindSwitchPrefix(QStringLiteral("c"), SwitchChars()))
            ScreenSaverMode = 2;
    }
    // 18. Full screen at start.
    if ((SettingsFile() && ReadSettingBool(*SettingsFile(), TSetting::FullScreen)) ||
        FindCmdLineSwitch(QStringLiteral("f"), SwitchChars(), true) || ScreenSaverMode == 1)
        Cmd(QStringLiteral("FullScreenCmd"))->Execute();
    // 20. The screen-saver run: start position, message hook, hidden cursor.
    if (ScreenSaverMode == 1)
        StartScreenSaverRun();
}

void TPlayerForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShownOnce && !FPluginMissing) {
        FShownOnce = true;
        // The first paint of the window (its first exposure) opens the command line.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
        FormShow();
    }
}

void TPlayerForm::FormShow() {
    ApplyWindowState(this, FPendingWindowState);
    RestackBottomBars();
    ShowLogoMovie();
}

void TPlayerForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivatedOnce) {
        FActivatedOnce = true;
        FormActivate();
    }
}

void TPlayerForm::FormActivate() {
    // The tool bar's spacer is laid out by the tool bar itself.
}

bool TPlayerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && !FPaintedOnce &&
        windowHandle()->isExposed()) {
        FPaintedOnce = true;
        windowHandle()->removeEventFilter(this);
        // Opening may ask questions; that must not happen inside the paint itself.
        QTimer::singleShot(0, this, [this] { FormPaint(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TPlayerForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TPlayerForm::FormClose() {
    AskSaveModifiedPlaylist();
    // Closing is never refused; failures, such as a settings file that cannot be written,
    // are ignored.
    try {
        SaveSettings();
    } catch (const std::exception&) {
    }
    SaveRecentLists();
}

void TPlayerForm::FormDestroy() {
    // The model listens to the playlist, so it goes first.
    delete FPlayListModel;
    FPlayListModel = nullptr;
    FPlayList.reset();
    if (FFlash) {
        delete FFlash;
        FFlash = nullptr;
        ClearFolder(GetTempFolder(), true);
    }
}

void TPlayerForm::ExitMIClick() {
    close();
}

void TPlayerForm::StatisticsCmdExecute() {
    if (FFlash)
        FFlash->SetStatisticsShown(Cmd(QStringLiteral("StatisticsCmd"))->Checked());
}

bool TPlayerForm::CreateFlashControl() {
    TShockwaveFlash* control = nullptr;
    if (FMakeControl) {
        control = FMakeControl(FlashPanel);
    } else if (TFlashControlFactory* factory = LoadFlashPlugin()) {
        control = factory->CreateControl(FlashPanel);
    }
    if (!control)
        return false;
    FFlash = control;
    FFlash->setObjectName(QStringLiteral("SFlash"));
    if (TCommand* statistics = Cmd(QStringLiteral("StatisticsCmd")))
        FFlash->SetStatisticsShown(statistics->Checked());
    auto* layout = static_cast<QVBoxLayout*>(FlashPanel->layout());
    if (QWidget* place = FlashPanel->findChild<QWidget*>(QStringLiteral("MoviePlace"))) {
        layout->removeWidget(place);
        place->hide();
    }
    layout->insertWidget(0, FFlash, 1);
    FFlash->OnReadyStateChange = [this](int state) { SFlashReadyStateChange(state); };
    FFlash->OnProgress = [this](int percent) {
        SetStatusSuffix(QLatin1Char(' ') + QString::number(percent));
    };
    FFlash->OnMouseEnter = [this] { HideControlBarsInFullScreen(); };
    FFlash->OnMovieFailed = [this](const QString& reason) {
        // The idle movie has no path; only a movie that was asked for is reported.
        if (!FMoviePath.isEmpty())
            AbandonLoad(reason + QStringLiteral(" (%1)").arg(FMoviePath));
    };
    ConnectScriptEvents();
    FFlash->SetBackgroundColor(-1);
    return true;
}
