#pragma once
// The "programs:" list of XScreenSaver's settings file ~/.xscreensaver: adding or replacing
// the entry that runs a given program, with every other byte of the file kept.
//
// The list is one resource value spread over lines that end in a backslash; its entries are
// separated by the two characters backslash and "n". An entry is an optional "-" (disabled),
// an optional visual followed by ":", an optional name in double quotes, and a command line.

#include <QByteArray>
#include <QString>

// ~/.xscreensaver of the user.
QString XScreenSaverFilePath();

// The command line of an entry: the program (quoted for the shell when it needs it) and its
// arguments, with backslashes escaped for the resource file. Empty when the program's path
// holds a line break or another control character, which the file cannot carry.
QByteArray XScreenSaverCommand(const QString& program, const QString& arguments);

// content with the entry `"name" command` in its "programs:" list: in place of the first
// entry whose program has the file name programFileName, else after the last entry; a file
// without the list gets one at its end. Every other byte stays as it was.
QByteArray SetXScreenSaverProgram(const QByteArray& content, const QString& programFileName,
                                  const QString& name, const QByteArray& command);

// Reads filePath (a missing file counts as empty), sets the entry and writes the file back
// through a temporary file renamed over it; a symbolic link is followed and kept. False when
// the file could not be read or written; the file is then unchanged.
bool SetXScreenSaverProgramInFile(const QString& filePath, const QString& programFileName,
                                  const QString& name, const QByteArray& command);
