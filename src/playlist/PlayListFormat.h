#pragma once
// The text pieces of the ".ztr" format: comma text, path kinds, default titles, and the
// splitting of raw file bytes into lines.

#include <QByteArray>
#include <QString>
#include <QStringList>

// s without leading and trailing characters of code 32 or less.
QString TrimControl(const QString& s);

// Items separated by ","; an item with a blank, a control character, a quote or a comma is
// quoted with inner quotes doubled; one empty item is written as "".
QString CommaText(const QStringList& items);
QStringList ReadCommaText(const QString& text);

// A web address begins with "http://" in any letter case; nothing else counts as one.
bool IsWebAddress(const QString& path);
// Absolute: a leading "/", a drive letter and colon, or two leading backslashes.
bool HasDrivePart(const QString& path);

// The part of path after its last separator ("/"; for Windows paths also "\" and ":").
QString FileNamePart(const QString& path);
// path up to and including its last separator, "" when it has none.
QString FolderPart(const QString& path);
// The title a new entry gets: the whole web address or the file name, without extension.
QString DefaultTitle(const QString& path);

// True when a and b are equal apart from the case of the letters A to Z.
bool SameTextAscii(const QString& a, const QString& b);

// Splits playlist bytes into lines: CR LF, lone CR and lone LF end a line, a NUL ends the
// text. Lines that are valid UTF-8 are read so; any other line as Windows-1252.
QStringList SplitPlaylistText(const QByteArray& bytes);
QString DecodePlaylistLine(const QByteArray& line);
