#pragma once
// What every player window test starts from: its own runtime folder, no command line, a
// settings file in that folder and the application's default state.

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

inline void StartFreshPlayerState(const QTemporaryDir& folder) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    SetCommandLineParams({});
    SetSettingsFile(std::make_unique<TIniFile>(folder.filePath(QStringLiteral("zentrope.ini"))));
    AppState() = TAppState();
}
