#pragma once
// Every key of the settings file, declared once with its section, type and default, and the
// process-wide settings file itself. Load and save code names keys by TSetting only.

#include "app/IniFile.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

enum class TSetting {
    OpenInNewPlayer,
    LangFile,
    PrevAssoc,
    Quality2,
    ScaleMode,
    BackColor,
    OnTop,
    Repeat,
    GameMode,
    FullScreen,
    Dock,
    ShowList,
    ListWidth,
    FloatX,
    FloatY,
    FloatH,
    SnapFormat,
    SnapFolder,
    SnapAsk,
    Mute,
    RecentFilesCount,
    RecentPlaylistsCount,
    AllowExecute,
    MinimizeOnExec,
    PopupDescriptionOnPlay,
    AutoPlayOnLoad,
    MinMovieLengthForAutoNext,
    AutoCloseOnEndPlaying,
    // Window placement; the section is the form's name followed by a suffix.
    WindowState,
    WindowHeight,
    WindowWidth,
    WindowTop,
    WindowLeft,
};

enum class TSettingType { Bool, Int, String };

enum class TSettingDefault {
    Fixed,   // the value in the table
    Current, // the value the program holds when the key is read
};

struct TSettingDef {
    TSetting id;
    const char* section;
    const char* key;
    TSettingType type;
    TSettingDefault defaultKind;
    QVariant defaultValue; // for Fixed
    bool written;          // false: read only, takes effect when edited by hand
};

const TSettingDef& SettingDef(TSetting id);
// The whole table in declaration order.
const std::vector<TSettingDef>& SettingTable();

// Reads a key. current is the default for keys whose default is the present value.
// section overrides the table's section (window placement under another form name).
QVariant ReadSetting(const TIniFile& ini, TSetting id, const QVariant& current = QVariant(),
                     const QString& section = QString());
bool ReadSettingBool(const TIniFile& ini, TSetting id, bool current = false);
int ReadSettingInt(const TIniFile& ini, TSetting id, int current = 0,
                   const QString& section = QString());
QString ReadSettingString(const TIniFile& ini, TSetting id, const QString& current = QString());

// Writes a key in the table's type; throws EIniFileError when the file refuses.
void WriteSetting(TIniFile& ini, TSetting id, const QVariant& value,
                  const QString& section = QString());

// The process's settings file, open from start-up to process end; null before.
TIniFile* SettingsFile();
void SetSettingsFile(std::unique_ptr<TIniFile> file);
