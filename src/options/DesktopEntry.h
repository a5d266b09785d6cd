#pragma once
// The texts the player installs into the user's desktop: its desktop entry (the command the
// desktop runs for an associated file) and the MIME package that declares its playlist type;
// and the reading of a desktop entry's command back.

#include <QByteArray>
#include <QString>
#include <QStringList>

inline constexpr const char* OwnDesktopId = "zentrope.desktop";
inline constexpr const char* OwnIconName = "zentrope";
inline constexpr const char* PlaylistMimeType = "application/x-zentrope-playlist";
inline constexpr const char* PlaylistTypeDescription = "Zentrope playlist file";

// One argument of an Exec line: as it stands when it needs no quoting, else in double quotes
// with ", `, $ and \ escaped; then escaped as a desktop entry string ("\" doubled, "%"
// doubled). Empty when the text holds a control character, which no Exec line can carry.
QString ExecArgument(const QString& argument);

// The arguments of an Exec value (string escapes and quoting undone; field codes such as %f
// stay as they are). Empty when the quoting is broken.
QStringList ParseExecLine(const QString& exec);

// The player's desktop entry: Exec is the executable followed by %f, Icon the player's icon,
// MimeType the given types. Empty when the executable cannot be written into an Exec line.
QByteArray DesktopEntryText(const QString& executable, const QStringList& mimeTypes);

// A key of the [Desktop Entry] group (the plain key, no locale); empty when absent.
QString DesktopEntryValue(const QByteArray& text, const QString& key);

// A shared-mime-info package declaring one type by its file-name pattern ("*.ztr").
QByteArray MimePackageText(const QString& mimeType, const QString& description,
                           const QString& pattern);
