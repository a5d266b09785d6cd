#pragma once
// Where the player keeps its files on Linux: the settings file, the private temporary folder,
// and deleting that folder without ever leaving it through a symbolic link.

#include <QString>

// The settings file for an executable: beside it as "<name>.ini" (the extension, if any,
// replaced) when that file exists or the folder is writable; otherwise the same file name in
// $XDG_CONFIG_HOME/zentrope/.
QString SettingsFilePath(const QString& executablePath);

// The user's cache folder, where Linux browsers keep their caches (standing for the Windows
// shell folder "Local AppData"): $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
// No trailing "/".
QString UserCacheFolder();

// The player's private temporary folder: $XDG_RUNTIME_DIR/__ztr__ when that variable names a
// folder, else /tmp/__ztr__-UID. No trailing "/".
QString PrivateTempFolder();

// Creates folder (and missing parents) with mode 0700 and checks it is a real folder owned by
// this user; false when it cannot be made so.
bool ForcePrivateFolder(const QString& folder);

// Deletes everything inside folder, and the folder itself when removeFolder is set. Symbolic
// links are removed as links; their targets are never touched. Failures leave the rest in
// place and are not reported.
void ClearFolder(const QString& folder, bool removeFolder);

// Renames the file from to the name to, replacing a file there only when replace is set.
// Returns "" on success, else the system's text for the error; nothing changes then.
QString RenameFile(const QString& from, const QString& to, bool replace);

// Creates folder with every missing parent; true when it is a folder afterwards, otherwise
// false with the reason's errno in *error. An empty name, or a bare name without any "/" that
// does not exist, cannot be resolved to a place and throws "Unable to create directory".
bool ForceFolders(const QString& folder, int* error = nullptr);

// The screen-saver folder, standing for the Windows folder: $XDG_DATA_HOME/zentrope (normally
// ~/.local/share/zentrope). No trailing "/"; the folder may not exist yet.
QString GetWindowsFolder();
