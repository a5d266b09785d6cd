#pragma once
// Small string and command-line functions shared by the shell. Positions in the descriptions
// below count from 1, as the users of these functions think of them.

#include <QSet>
#include <QString>
#include <QStringList>

using TCharSet = QSet<QChar>;

// The characters that introduce a command-line switch.
const TCharSet& SwitchChars();

// Removes characters of chars from the ends of s: mode 0 the left end, 1 both, 2 the right end
// (any other mode leaves s alone); at most maxCount characters at each end.
QString TrimChars(const QString& s, const TCharSet& chars, int mode, int maxCount);

// Every occurrence of from in s becomes to.
void ReplaceChar(QString& s, QChar from, QChar to);

// s itself when it fits in maxLen characters, else its head, "..." and its tail.
QString ShortenMiddle(const QString& s, int maxLen);

// A caption as it reads without its accelerator mark: a single "&" goes, "&&" becomes "&".
QString StripAccelerator(const QString& caption);

// True when s begins with prefix, ignoring the case of the letters A to Z.
bool StartsText(const QString& prefix, const QString& s);

// The parameters the switch tests look at: parameter 0 (the executable) is left out.
// By default the process's own command line; tests may set another.
QStringList CommandLineParams();
void SetCommandLineParams(const QStringList& paramsWithoutProgram);

// A file path made absolute against the working folder and cleaned of "." and ".." parts,
// so that it names the same file wherever it is used later (playlists, recent lists, another
// player). Web addresses ("http://", "https://") and "" come back as they are.
QString AbsoluteCleanPath(const QString& path);

// True when the parameter is a switch: it begins with a character of chars. A parameter that
// begins with "/" and contains a further "/" or names an existing file is an absolute path,
// never a switch.
bool IsSwitchParam(const QString& param, const TCharSet& chars);

// True when some parameter is a switch character followed by exactly name.
bool FindCmdLineSwitch(const QString& name, const TCharSet& chars, bool ignoreCase);

// True when some parameter is a switch character (any first character when chars is empty)
// followed by a text that begins with prefix.
bool FindSwitchPrefix(const QString& prefix, const TCharSet& chars);

// The system's temporary folder with a trailing "/".
QString GetTempDir();
