#pragma once
// The main window: hosts the movie control, shows the idle movie when nothing is loaded, keeps
// the status line, frame counters and caption, and owns every command of the program. Its
// methods are spread over one file per concern (PlayerForm.cpp creation and end,
// PlayerCommands.cpp the command table and menus, PlayerStatus.cpp status, caption and idle
// movie, PlayerSettings.cpp the settings, PlayerOpen.cpp the command line, PlayerLoad.cpp
// movie loading, PlayerPlayback.cpp playback control, PlayerPanel.cpp the playlist panel and
// its commands, PlayerDocking.cpp the panel's layout, PlayerDrop.cpp dropped files,
// PlayerRecent.cpp the recent lists, PlayerEntries.cpp the entry dialog and program entries,
// PlayerCache.cpp the browser cache import, PlayerViewModes.cpp full screen, zoom and the View
// menu, PlayerInput.cpp keys and game mode, PlayerSnapshot.cpp snapshots, PlayerHelp.cpp open
// from web, help and About).

#include "app/ShockwaveFlash.h"

#include <QHash>
#include <QPoint>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QDockWidget;
class QFrame;
class QKeyEvent;
class QLabel;
class QListView;
class QMenu;
class QSlider;
class QTimer;
class QToolBar;
class QToolButton;
class TCommand;
class TCommandList;
class TEntryInfo;
class TFormBuilder;
class TPlayListHelper;
class TPictureSliderStyle;
class TPlayListModel;
class TProcessHandle;
class TScreenSaverHook;
class TRecentFiles;
struct TDropFilesMessage;
class TTranslateComponent;
class TVolumeControl;
class TWaitThread;

// Makes the movie control inside the given parent; null when it cannot be made.
using TFlashControlMaker = std::function<TShockwaveFlash*(QWidget* parent)>;

// Buttons and icons of ShowMessageBox, and the button it returns.
enum TMessageBoxFlags {
    mbOk = 0x0,
    mbOkCancel = 0x1,
    mbYesNo = 0x4,
    mbIconError = 0x10,
    mbIconInformation = 0x40,
};
enum TMessageBoxResult { idOk = 1, idCancel = 2, idYes = 6, idNo = 7 };

class TPlayerForm : public QMainWindow {
    Q_OBJECT
public:
    // The default maker loads the engine plugin.
    explicit TPlayerForm(TFlashControlMaker makeControl = {}, QWidget* parent = nullptr);
    ~TPlayerForm() override;

    // True when the movie control could not be made: the two plugin messages were shown and
    // the process is to end with exit code 0 without showing this window.
    bool PluginMissing() const { return FPluginMissing; }

    TCommand* Cmd(const QString& name) const;
    TCommandList* Commands() const { return FCommands; }
    TTranslateComponent* Lang() const { return FLang; }
    TShockwaveFlash* Flash() const { return FFlash; }
    TPlayListHelper* PlayList() const { return FPlayList.get(); }

    // Operations other parts of the program use.
    bool CreateFlashControl();
    void EnablePlayback(bool value);
    void SetStatus(const QString& text);
    void SetStatusSuffix(const QString& suffix);
    int ShowMessageBox(const QString& text, const QString& caption, int flags);
    QString GetTempFolder() const;
    QString ExtractLogoMovie();
    void ShowLogoMovie();
    void ApplyBackgroundColor();
    void HintsFromCaptions(TCommandList* list);
    void LoadSettings();
    void SaveSettings();
    void OpenCommandLine();
    bool OpenParam(const QString& parameter);
    // The messages of a second start (PlayerInstance.cpp).
    void InstanceRestore();
    void InstanceParams(const QString& joinedCommandLine);
    // The screen saver (PlayerScreenSaver.cpp): the first paint, the run of mode 1 and the
    // installation.
    void FormPaint();
    void StartScreenSaverRun();
    void SetAsScreenSaverCmdExecute();
    // Movie loading (PlayerLoad.cpp). Every path that was asked for is also recorded.
    // False when a movie's load failed and its error box was shown.
    bool OpenFile(const QString& path, bool openNow, bool tolerateMissing);
    const QStringList& OpenRequests() const { return FOpenRequests; }
    // False when the load failed and its error box was shown: the caller's command ends there.
    bool LoadMovie(const QString& path, bool addToList, bool newList, bool retry);
    bool CopyMovieFile(const QString& source, const QString& dest);
    // The folder file dialogs start in: the current movie's, else the playlist file's; "" for
    // none (the dialogs then take the folder last used).
    QString DialogFolder() const;
    // A load that failed or a movie the control gave up: cleared as Close clears a movie (the
    // playlist stays), then the message in the error box.
    void AbandonLoad(const QString& message);
    void SetPlaylistCaption(const QString& text);
    // The playlist panel (PlayerPanel.cpp), its layout (PlayerDocking.cpp), dropped files
    // (PlayerDrop.cpp) and the recent lists (PlayerRecent.cpp).
    void PlaySelected();
    void ShowPlaylist(bool visible);
    void FormDropFiles(const TDropFilesMessage& message);
    void AddRecentFile(const QString& path);
    void AddRecentList(const QString& path);
    TRecentFiles* RecentFiles() const { return FRecentFiles; }
    TRecentFiles* RecentLists() const { return FRecentLists; }
    // Playback control (PlayerPlayback.cpp).
    void UpdateLoop();
    void MovieActionListUpdate();
    // The update of an idle pass: skipped while a modal box is open or the window is hidden.
    void UpdateActions();

    // Shows an error in the application's error box: the message, the application title as
    // caption, an OK button and the error icon.
    void ShowError(const QString& message);

    QString StatusText() const;

    // Handlers of commands and events.
    void ExitMIClick();
    void ListCmdExecute();
    void AddToListCmdExecute();
    void DelFromListExecute();
    void OpenListCmdExecute();
    void SaveListCmdExecute();
    void SaveAsListCmdExecute();
    void ClearListClick();
    void SortClick(int mode);
    void ListLayoutClick(int dock);
    void OpenCmdExecute();
    void SaveAsCmdExecute();
    // The Close command itself; without a sender the playlist keeps its file name and caption.
    void CloseCmdExecute() { CloseCmdExecute(this); }
    void CloseCmdExecute(QObject* sender);
    void PrevCmdExecute();
    void NextCmdExecute();
    void PlayCmdExecute();
    void PauseCmdExecute();
    void StopCmdExecute();
    void PlayPauseCmdExecute();
    void ForwardCmdExecute();
    void BackwardCmdExecute();
    void Forward1CmdExecute();
    void Backward1CmdExecute();
    void RepeatCmdExecute();
    // The movie written as a video or pictures (PlayerExport.cpp).
    void ExportVideoCmdExecute();
    // Makes the exporter of the export dialog; by default the engine plugin's.
    std::function<std::unique_ptr<TMovieExporter>()> MakeExporter;
    // The options dialog and applying its results (PlayerOptions.cpp).
    void OptionsCmdExecute();
    // The entry dialog, program entries (PlayerEntries.cpp) and the cache import
    // (PlayerCache.cpp).
    void EntryCmdExecute();
    void SetExecuting(bool on);
    bool Executing() const { return FExecuting; }
    void ExecutionFinished();
    void IECacheCmdExecute();
    void FirefoxCacheCmdExecute();
    void OperaCacheCmdExecute();
    // Open from web, help pages, the plugin report and About (PlayerHelp.cpp).
    void OpenUrlCmdExecute();
    void HelpCmdExecute();
    void VisitSiteMIClick();
    void CheckUpMIClick();
    void FlashInfoCmdExecute();
    void AboutCmdExecute();
    // The control's overlay of playback figures, on or off.
    void StatisticsCmdExecute();
    // Volume and mute (PlayerVolume.cpp).
    void VolUpCmdExecute();
    void VolDownCmdExecute();
    void MuteCmdExecute();
    // The wheel over the window and the volume bar's keys; true when consumed.
    bool FormMouseWheel(int wheelDelta);
    bool VolumeBarKeyDown(int key);
    TVolumeControl* Volume() const { return FVolume; }
    void TrackbarChange();
    void SFlashReadyStateChange(int newState);
    void HideControlBarsInFullScreen();
    // View modes (PlayerViewModes.cpp); the handlers of tagged items get the item's tag.
    void FullScreenCmdExecute();
    void AlwaysOnTopCmdExecute();
    void SetNormalLayout(bool normal);
    void ShowControlBars(bool visible);
    void RestackBottomBars();
    void SetSliderPictures(bool enabled);
    void SetTopmost(bool onTop);
    void ZoomClick(int tag);
    void QualityClick(int tag);
    void ChangeScaleClick(int tag);
    void ViewMIClick();
    void QualityMIClick();
    void MovieMIClick();
    void FormResize();
    // Keys seen before the controls (PlayerInput.cpp); true when the key was consumed.
    bool IsSnapshotKey(const QKeyEvent& event) const;
    bool FormShortCut(const QKeyEvent& event);
    bool FormKeyDown(const QKeyEvent& event);
    void GameModeCmdExecute();
    // Snapshots (PlayerSnapshot.cpp); errors are thrown with the text to show.
    void SnapshotCmdExecute();
    void SnapTimerTimer();
    void TakeSnapshot();
    // The movie's getURL, fscommand and script errors (PlayerScriptEvents.cpp).
    void ConnectScriptEvents();

    // State other parts read.
    QString FMoviePath;
    QString FMovieFile;
    bool FIsMovie = true;
    bool FFullScreen = false;
    int ScreenSaverMode = 0;
    QPoint FStartCursorPos;
    int FTotalFrames = 0;
    int FLastFrame = 0;
    bool FSliderLock = false;
    bool FUpdating = false;
    QString FStatusText;
    QString FIdleCaption;
    QString BaseCaption;
    int FZoom = 100;
    QRect FSavedBounds;
    bool FSavedListShown = false;
    bool FAllowExecute = false;
    bool FMinimizeOnExec = true;
    bool FPopupDescription = false;
    bool FAutoPlay = true;
    int FMinLengthForAutoNext = 50;
    bool FAutoClose = false;
    int FSnapshotKey = 83;
    // The game-mode commands with the shortcuts they had at creation.
    std::vector<std::pair<TCommand*, int>> FGameModeTable;
    QString FPlayingText, FPausedText, FStoppedText;
    // Playlist panel layout: dock side (0 left, 1 right, 2 floating), widths, float place.
    int FListDock = 1;
    int FListWidth = 227;
    int FFloatX = -1, FFloatY = -1, FFloatH = -1;
    // Snapshot settings.
    int FSnapFormat = 1;
    QString FSnapFolder;
    bool FSnapAsk = true;
    int FRecentFilesCount = 10;
    int FRecentListsCount = 5;
    // The entry of the last load; none when no row was selected.
    TEntryInfo* FCurrentEntry = nullptr;
    // The panel's width taken before each move; whether a dock area or window holds the panel.
    int FSavedListWidth = 227;
    bool FListPlaced = false;

    // Components, by their names.
    QWidget* FlashPanel = nullptr;
    QSlider* Trackbar = nullptr;
    QToolBar* ToolBar = nullptr;
    QFrame* BottomPanel = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* FrameLabel = nullptr;
    QLabel* TotalLabel = nullptr;
    QFrame* ControlPanel = nullptr;
    QWidget* sepPanel = nullptr;
    QToolButton* MuteButton = nullptr;
    QSlider* VolumeBar = nullptr;
    QDockWidget* ListPanel = nullptr;
    QFrame* ListCaptionPanel = nullptr;
    QLabel* ListCaptionLabel = nullptr;
    QToolButton* CloseInfoButton = nullptr;
    QToolBar* PlaylistTB = nullptr;
    QListView* PlayListView = nullptr;
    QAction* RecentMI = nullptr; // the recent files follow this separator
    QMenu* PlaylistMenu = nullptr;
    QAction* PlayMI = nullptr;
    QMenu* RecentListsPopup = nullptr;
    QAction* RecListMI = nullptr; // the recent playlists follow this separator
    QMenu* SaveMenu = nullptr;
    QTimer* SnapTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildForm();
    void BuildCommands(TFormBuilder& b);
    void BuildMenus(TFormBuilder& b);
    void BuildBars(TFormBuilder& b);
    void BuildListPanel(TFormBuilder& b);
    void BuildPlaylistMenus(TFormBuilder& b);
    void InitPlaylistPanel();
    void ApplyProgramIcons();
    void InitDocking();
    void PanelMoved();
    void CreateRecentLists();
    void SaveRecentLists();
    void AskSaveModifiedPlaylist();
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void ApplyBoolThroughCommand(TCommand* command, bool value);
    void CreateVolumeControl();
    void ShowMuteState();
    // Connects the slider and starts the periodic update.
    void InitPlayback();
    void SetIdleCaption();
    // Starts the program of the entry just made current; forgets the one started before.
    void LaunchCurrentEntry(TEntryInfo* entry, const QString& path);
    void ForgetRunningProgram();
    void ImportCache(const QString& folder, bool bySignature);
    void InitViewModes();
    void InitInput();
    void InitSnapshots();
    // No movie: the idle picture and caption, an empty status line, playback disabled.
    void CloseMovie();

    TFlashControlMaker FMakeControl;
    std::unique_ptr<TPlayListHelper> FPlayList;
    TPlayListModel* FPlayListModel = nullptr;
    TShockwaveFlash* FFlash = nullptr;
    TTranslateComponent* FLang = nullptr;
    TCommandList* FCommands = nullptr;
    TVolumeControl* FVolume = nullptr;           // owned by the window
    TPictureSliderStyle* FSliderStyle = nullptr; // owned by the slider
    TScreenSaverHook* FScreenSaverHook = nullptr; // owned by the window, mode 1 only
    QHash<QString, TCommand*> FCommandByName;
    bool FPluginMissing = false;
    bool FShownOnce = false;
    bool FActivatedOnce = false;
    bool FPaintedOnce = false;
    int FPendingWindowState = 0;
    QStringList FOpenRequests;
    TRecentFiles* FRecentFiles = nullptr;
    TRecentFiles* FRecentLists = nullptr;
    // A started program is waited for; the program last started with waiting; its waiter.
    bool FExecuting = false;
    std::shared_ptr<TProcessHandle> FRunningProgram;
    TWaitThread* FWaitThread = nullptr; // owned by the window
};

#include "player/FlashPlugin.h"
