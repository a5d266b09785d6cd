/*
 * Keeps one row per settings key and reads or writes each key through a TIniFile according to its
 * row. A caller names a TSetting, and SettingDef finds its row by enum position. SectionOf then
 * picks the section, DefaultOf picks the fallback, and the row's type chooses the typed ini call,
 * with values converted to and from QVariant. The file also owns the process-wide settings file
 * that SettingsFile hands out.
 */
#include "app/Settings.h"

#include <vector>

namespace {

using T = TSettingType;
using D = TSettingDefault;

// Sole owner of the settings file; the pointer SettingsFile returns stays valid until
// SetSettingsFile replaces or clears it.
std::unique_ptr<TIniFile> settingsFile;

// Rows must stay in TSetting order, one per enumerator: SettingDef indexes by position, so a row
// inserted out of place makes every later key use another key's row.
const std::vector<TSettingDef> table = {
    {TSetting::OpenInNewPlayer, "Options", "OpenInNewPlayer", T::Bool, D::Fixed, false, true},
    {TSetting::LangFile, "Options", "LangFile", T::String, D::Fixed, QString(), true},
    {TSetting::PrevAssoc, "Options", "PrevAssoc", T::String, D::Fixed, QString(), true},
    {TSetting::Quality2, "Options", "Quality2", T::String, D::Fixed, QStringLiteral("High"), true},
    {TSetting::ScaleMode, "Options", "ScaleMode", T::Int, D::Fixed, 0, true},
    {TSetting::BackColor, "Options", "BackColor", T::Int, D::Current, -1, true},
    {TSetting::OnTop, "Options", "OnTop", T::Bool, D::Fixed, false, true},
    {TSetting::Repeat, "Options", "Repeat", T::Bool, D::Current, false, true},
    {TSetting::GameMode, "Options", "GameMode", T::Bool, D::Fixed, false, true},
    {TSetting::FullScreen, "Options", "FullScreen", T::Bool, D::Fixed, false, true},
    {TSetting::Dock, "Options", "Dock", T::Int, D::Fixed, 1, true},
    {TSetting::ShowList, "Options", "ShowList", T::Bool, D::Fixed, true, true},
    {TSetting::ListWidth, "Options", "ListWidth", T::Int, D::Current, 227, true},
    {TSetting::FloatX, "Options", "FloatX", T::Int, D::Fixed, -1, true},
    {TSetting::FloatY, "Options", "FloatY", T::Int, D::Fixed, -1, true},
    {TSetting::FloatH, "Options", "FloatH", T::Int, D::Fixed, -1, true},
    {TSetting::SnapFormat, "Options", "SnapFormat", T::Int, D::Fixed, 1, true},
    {TSetting::SnapFolder, "Options", "SnapFolder", T::String, D::Fixed, QString(), true},
    {TSetting::SnapAsk, "Options", "SnapAsk", T::Bool, D::Fixed, true, true},
    {TSetting::Mute, "Options", "Mute", T::Bool, D::Fixed, false, true},
    {TSetting::RecentFilesCount, "Options", "RecentFilesCount", T::Int, D::Fixed, 10, false},
    {TSetting::RecentPlaylistsCount, "Options", "RecentPlaylistsCount", T::Int, D::Fixed, 5, false},
    {TSetting::AllowExecute, "Options", "AllowExecute", T::Bool, D::Fixed, false, false},
    {TSetting::MinimizeOnExec, "Options", "MinimizeOnExec", T::Bool, D::Fixed, true, false},
    {TSetting::PopupDescriptionOnPlay, "Options", "PopupDescriptionOnPlay", T::Bool, D::Fixed,
     false, false},
    {TSetting::AutoPlayOnLoad, "Options", "AutoPlayOnLoad", T::Bool, D::Current, true, false},
    {TSetting::MinMovieLengthForAutoNext, "Options", "MinMovieLengthForAutoNext", T::Int,
     D::Current, 50, false},
    {TSetting::AutoCloseOnEndPlaying, "Options", "AutoCloseOnEndPlaying", T::Bool, D::Current,
     false, false},
    {TSetting::WindowState, "PlayerForm", "WS", T::Int, D::Current, 0, true},
    {TSetting::WindowHeight, "PlayerForm", "H", T::Int, D::Current, 0, true},
    {TSetting::WindowWidth, "PlayerForm", "W", T::Int, D::Current, 0, true},
    {TSetting::WindowTop, "PlayerForm", "T", T::Int, D::Current, 0, true},
    {TSetting::WindowLeft, "PlayerForm", "L", T::Int, D::Current, 0, true},
};

// For Current keys a valid current wins: BackColor read with current 0xFF0000 falls back to
// 0xFF0000, and with an invalid QVariant to -1. Fixed keys ignore current.
QVariant DefaultOf(const TSettingDef& def, const QVariant& current) {
    return def.defaultKind == D::Current && current.isValid() ? current : def.defaultValue;
}

// An empty or null section means the row's own, so WindowLeft reads from "PlayerForm" unless
// another form name is passed.
QString SectionOf(const TSettingDef& def, const QString& section) {
    return section.isEmpty() ? QString::fromLatin1(def.section) : section;
}

} // namespace

const std::vector<TSettingDef>& SettingTable() {
    return table;
}

const TSettingDef& SettingDef(TSetting id) {
    // The table is declared in enum order.
    return table[static_cast<size_t>(id)];
}

// The fallback is converted to the row's type before the lookup, so a missing Quality2 reads as
// "High".
QVariant ReadSetting(const TIniFile& ini, TSetting id, const QVariant& current,
                     const QString& section) {
    const TSettingDef& def = SettingDef(id);
    const QString sec = SectionOf(def, section);
    const QString key = QString::fromLatin1(def.key);
    const QVariant fallback = DefaultOf(def, current);
    switch (def.type) {
    case T::Bool:
        return ini.ReadBool(sec, key, fallback.toBool());
    case T::Int:
        return ini.ReadInteger(sec, key, fallback.toInt());
    case T::String:
        return ini.ReadString(sec, key, fallback.toString());
    }
    return fallback;
}

// A bool always makes a valid QVariant, so for a Current key such as Repeat this argument, not the
// table value, is the fallback; the same holds for ReadSettingInt.
bool ReadSettingBool(const TIniFile& ini, TSetting id, bool current) {
    return ReadSetting(ini, id, current).toBool();
}

int ReadSettingInt(const TIniFile& ini, TSetting id, int current, const QString& section) {
    return ReadSetting(ini, id, current, section).toInt();
}

QString ReadSettingString(const TIniFile& ini, TSetting id, const QString& current) {
    // A null current becomes an invalid QVariant so the table default applies; an empty but
    // non-null string is valid and would be the fallback of a Current key.
    return ReadSetting(ini, id, current.isNull() ? QVariant() : QVariant(current)).toString();
}

// The value is converted to the row's type, so QVariant("12") on an Int key writes 12; the row's
// written flag is not checked here.
void WriteSetting(TIniFile& ini, TSetting id, const QVariant& value, const QString& section) {
    const TSettingDef& def = SettingDef(id);
    const QString sec = SectionOf(def, section);
    const QString key = QString::fromLatin1(def.key);
    switch (def.type) {
    case T::Bool:
        ini.WriteBool(sec, key, value.toBool());
        break;
    case T::Int:
        ini.WriteInteger(sec, key, value.toInt());
        break;
    case T::String:
        ini.WriteString(sec, key, value.toString());
        break;
    }
}

TIniFile* SettingsFile() {
    return settingsFile.get();
}

// Assigning destroys the file held before; passing null leaves SettingsFile returning null.
void SetSettingsFile(std::unique_ptr<TIniFile> file) {
    settingsFile = std::move(file);
}
