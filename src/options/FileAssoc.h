#pragma once
// File associations of ".swf" movies and ".ztr" playlists in the user's freedesktop MIME setup:
// an extension's MIME type stands for its file type, the type's default application in the
// user's mimeapps.list for its Open command, and the player's desktop entry for the player's
// own command. The desktop id that was the default before is what "PrevAssoc" keeps.

#include "platform/DesktopFiles.h"

#include <QString>
#include <QStringList>
#include <functional>

class TIniFile;

struct TFileTypeContext {
    TXdgPlaces Places = TXdgPlaces::FromEnvironment();
    // The running player's full path: the command its desktop entry runs.
    QString Executable;
    // The system's MIME type names of "*.<suffix>", the type first, then its aliases.
    std::function<QStringList(const QString& suffix)> TypeNames = MimeTypeNamesOfSuffix;
    // Runs the MIME and desktop database tools after a change.
    bool UpdateDatabases = true;
    // Icon files installed with the desktop entry; empty ones are skipped.
    QByteArray IconPng256;
    QByteArray IconSvg;

    // The context of this process: its executable and the icons it carries.
    static TFileTypeContext ForPlayer(const QString& executable);
};

// Makes command (a desktop entry id; empty for the player's own entry) the default of the
// extension's type (".swf"). An extension that already has a type keeps it; typeName is used
// only when it has none, and only then is description declared with it. Returns the desktop id
// that was the user's default before, empty when there was none, it was command already or
// nothing could be written. Never throws; failures leave things as they were.
QString RegisterFileType(const TFileTypeContext& context, const QString& extension,
                         const QString& command, const QString& verb, const QString& typeName,
                         const QString& description);

// True when the default application of the extension's type is a desktop entry whose command
// runs this player's executable.
bool IsFileTypeHandler(const TFileTypeContext& context, const QString& extension,
                       const QString& verb);

// Takes the player's own entry out of the user's defaults of the extension's type.
void RemoveOwnDefault(const TFileTypeContext& context, const QString& extension);

// "PrevAssoc" holds a command with every double quote stored as a question mark.
QString StoredPrevAssoc(const QString& command);
QString ReadBackPrevAssoc(const QString& stored);

// The installer runs and what the options dialog does with its check box.
// ".ztr" as the playlist type, the previous default discarded.
void RegisterPlaylistType(const TFileTypeContext& context);
// ".swf" for the player; a replaced default goes to "PrevAssoc". Throws EIniFileError when the
// settings file refuses it.
void RegisterMovieType(const TFileTypeContext& context, TIniFile& ini);
// ".swf" back to "PrevAssoc"; with no usable "PrevAssoc" the player's own default is removed.
void RestoreMovieType(const TFileTypeContext& context, const TIniFile& ini);
