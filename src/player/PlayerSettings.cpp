// The main window's part of the settings file: the "Options" keys it reads at creation and
// writes at close, in a fixed order.

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "app/WindowPlacement.h"
#include "controls/Command.h"

#include <QDockWidget>

// The command is first set to the opposite state and then executed, so that its handler takes the
// command from !value to value; when Execute reports false the value is set directly.
void TPlayerForm::ApplyBoolThroughCommand(TCommand* command, bool value) {
    // Run as the user would, so that its handler applies the value; a disabled command just
    // takes it.
    command->SetChecked(!value);
    if (!command->Execute())
        command->SetChecked(value);
}

// Without a settings file every field keeps the value it had before this call. Reads given a third
// argument pass the current value as the fallback; for example, FAutoPlay stays as it was when its
// key is absent.
void TPlayerForm::LoadSettings() {
    const TIniFile* ini = SettingsFile();
    if (!ini)
        return;
    AppState().OpenInNewPlayer =
        ReadSettingBool(*ini, TSetting::OpenInNewPlayer, AppState().OpenInNewPlayer);
    // Without the control these keys are not read, and SaveSettings skips them too.
    if (FFlash) {
        FFlash->SetQuality2(ReadSettingString(*ini, TSetting::Quality2));
        FFlash->SetScaleMode(ReadSettingInt(*ini, TSetting::ScaleMode));
        FFlash->SetBackgroundColor(
            ReadSettingInt(*ini, TSetting::BackColor, FFlash->BackgroundColor()));
    }
    ApplyBoolThroughCommand(Cmd(QStringLiteral("AlwaysOnTopCmd")),
                            ReadSettingBool(*ini, TSetting::OnTop));
    // Only the check is set; RepeatCmdExecute is not run, so UpdateLoop does not set the control's
    // loop flag from here.
    Cmd(QStringLiteral("RepeatCmd"))
        ->SetChecked(ReadSettingBool(*ini, TSetting::Repeat, FFlash && FFlash->Loop()));
    ApplyBoolThroughCommand(Cmd(QStringLiteral("GameModeCmd")),
                            ReadSettingBool(*ini, TSetting::GameMode));
    FListWidth = ReadSettingInt(*ini, TSetting::ListWidth, FListWidth);
    ListPanel->resize(FListWidth, ListPanel->height());
    FListDock = ReadSettingInt(*ini, TSetting::Dock);
    // Only 0 to 2 are accepted; any other stored number, such as 5, falls back to the default in
    // the settings table.
    if (FListDock < 0 || FListDock > 2)
        FListDock = SettingDef(TSetting::Dock).defaultValue.toInt();
    FFloatX = ReadSettingInt(*ini, TSetting::FloatX);
    FFloatY = ReadSettingInt(*ini, TSetting::FloatY);
    FFloatH = ReadSettingInt(*ini, TSetting::FloatH);
    ApplyBoolThroughCommand(Cmd(QStringLiteral("ListCmd")),
                            ReadSettingBool(*ini, TSetting::ShowList));
    FSnapFormat = ReadSettingInt(*ini, TSetting::SnapFormat);
    FSnapFolder = ReadSettingString(*ini, TSetting::SnapFolder);
    FSnapAsk = ReadSettingBool(*ini, TSetting::SnapAsk);
    // CreateRecentLists sizes both recent menus from these counts, so they must be read before it
    // runs.
    FRecentFilesCount = ReadSettingInt(*ini, TSetting::RecentFilesCount);
    FRecentListsCount = ReadSettingInt(*ini, TSetting::RecentPlaylistsCount);
    ApplyBoolThroughCommand(Cmd(QStringLiteral("MuteCmd")), ReadSettingBool(*ini, TSetting::Mute));
    FAllowExecute = ReadSettingBool(*ini, TSetting::AllowExecute);
    FMinimizeOnExec = ReadSettingBool(*ini, TSetting::MinimizeOnExec);
    FPopupDescription = ReadSettingBool(*ini, TSetting::PopupDescriptionOnPlay);
    FAutoPlay = ReadSettingBool(*ini, TSetting::AutoPlayOnLoad, FAutoPlay);
    FMinLengthForAutoNext =
        ReadSettingInt(*ini, TSetting::MinMovieLengthForAutoNext, FMinLengthForAutoNext);
    // The switch can only turn automatic closing on; a stored false never overrides it.
    FAutoClose = ReadSettingBool(*ini, TSetting::AutoCloseOnEndPlaying, FAutoClose) ||
                 FindCmdLineSwitch(QStringLiteral("autoclose"), SwitchChars(), true);
}

// In full screen the window placement is not written, so the file keeps the last windowed geometry
// for the next start.
void TPlayerForm::SaveSettings() {
    TIniFile* ini = SettingsFile();
    if (!ini)
        return;
    if (!FFullScreen)
        SaveWindowPlacement(*ini, this, QString(), true);
    WriteSetting(*ini, TSetting::OpenInNewPlayer, AppState().OpenInNewPlayer);
    if (FFlash) {
        WriteSetting(*ini, TSetting::Quality2, FFlash->Quality2());
        WriteSetting(*ini, TSetting::ScaleMode, FFlash->ScaleMode());
    }
    WriteSetting(*ini, TSetting::OnTop, Cmd(QStringLiteral("AlwaysOnTopCmd"))->Checked());
    WriteSetting(*ini, TSetting::Repeat, Cmd(QStringLiteral("RepeatCmd"))->Checked());
    WriteSetting(*ini, TSetting::GameMode, Cmd(QStringLiteral("GameModeCmd"))->Checked());
    if (FFlash)
        WriteSetting(*ini, TSetting::BackColor, FFlash->BackgroundColor());
    // A full-screen start by switch and the screen saver leave the layout as it was.
    if (!FindCmdLineSwitch(QStringLiteral("f"), SwitchChars(), true) && ScreenSaverMode != 1) {
        WriteSetting(*ini, TSetting::FullScreen, FFullScreen);
        WriteSetting(*ini, TSetting::Dock, FListDock);
        WriteSetting(*ini, TSetting::ShowList, Cmd(QStringLiteral("ListCmd"))->Checked());
        // The user may have made the panel wider or narrower, docked or floating.
        if (FListPlaced)
            FListWidth = ListPanel->width();
        // When FListPlaced is false, the width read at load is written back unchanged.
        WriteSetting(*ini, TSetting::ListWidth, FListWidth);
        // A docked panel writes no position, so the last floating position stays in the file for
        // the next time it floats.
        if (ListPanel->isFloating()) {
            WriteSetting(*ini, TSetting::FloatX, ListPanel->x());
            WriteSetting(*ini, TSetting::FloatY, ListPanel->y());
            WriteSetting(*ini, TSetting::FloatH, ListPanel->height());
        }
    }
    // The snapshot and mute keys are written in every mode, including full screen and the screen
    // saver.
    WriteSetting(*ini, TSetting::SnapFormat, FSnapFormat);
    WriteSetting(*ini, TSetting::SnapFolder, FSnapFolder);
    WriteSetting(*ini, TSetting::SnapAsk, FSnapAsk);
    WriteSetting(*ini, TSetting::Mute, Cmd(QStringLiteral("MuteCmd"))->Checked());
}
