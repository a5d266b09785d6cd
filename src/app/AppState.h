#pragma once
// What the process holds from start to end beside the main window: the screen-saver file flag,
// the OpenInNewPlayer copy, the language file in use, the restart request and the application
// title (the task-bar text and the caption of error boxes).

#include <QString>

struct TAppState {
    // The executable as it was started (a copy or link named "ztr.scr" under that name).
    QString ExecutableFile;
    bool ScreenSaverFile = false;
    bool OpenInNewPlayer = false;
    QString LangFile;
    bool RestartRequest = false;
    QString RestartParam;
    QString ApplicationTitle = QStringLiteral("Zentrope");
    // The running executable's full path, as the desktop runs it.
    QString ExecutablePath;
};

// The one process-wide state.
TAppState& AppState();

// Brand constants.
inline constexpr const char* ApplicationName = "Zentrope";
inline constexpr const char* ProductTitle = "Zentrope " ZT_VERSION_TEXT;
inline constexpr const char* VersionText = ZT_VERSION_TEXT;
