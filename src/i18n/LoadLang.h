#pragma once
// The interface language: the automatic choice from the user's locale on the first run, loading
// the chosen language file (its reader and character set stay for the whole run), the list of
// languages the options dialog offers, and applying a new choice to the settings.

#include "i18n/LangFile.h"

#include <QLocale>
#include <QString>
#include <vector>

class TIniFile;

// --- The language in force --------------------------------------------------------------------

// The open language reader, null while the built-in English is in force.
TS4IniFile* LanguageReader();
// The character set the language asks for; -1 when none.
int LanguageCharset();

// Opens the named file of the language folder, installs the form translation hooks and takes
// the file's character set. Does nothing for an empty name, when a language is already loaded,
// when the name is not a plain file name or when no such file exists. A file that exists but
// cannot be read leaves English in force too. True when the language is now in force.
bool LoadLanguage(const QString& fileName);
// The same with an explicit language folder.
bool LoadLanguageFrom(const QString& folder, const QString& fileName);
// Drops the language in force and its hooks; only the end of the process and tests need it.
void UnloadLanguage();

// The character set of a language file's "LANG" section: CHARSET names it, CODEPAGE (a number)
// overrides it; either one that does not fit leaves charset as it is.
int ReadLanguageCharset(const TS4IniFile& reader, int charset);

// --- Finding files ----------------------------------------------------------------------------

// The language folder beside the executable ("language", letter case ignored), else
// ../share/zentrope/language; with a trailing "/". Empty when neither exists.
QString LanguageFolder();
QString LanguageFolderOf(const QString& executableFolder);

// The path of fileName inside folder: the exact name, else the one entry whose name differs
// only in letter case. Empty when there is none or fileName is not a plain file name.
QString LanguageFilePath(const QString& folder, const QString& fileName);

// The three-letter abbreviated language name the system gives a locale (ENU, RUS, DEU, ...);
// empty for a locale not in the table.
QString AbbreviatedLanguageName(const QLocale& locale);
// The user's interface locale.
QLocale UserLocale();

// The language file for the user's locale: the first "*.lng" of folder, in the order the file
// system lists them, whose Lang Code begins the abbreviated name. Empty for English locales
// and when nothing matches.
QString FindLanguageForLocale(const QString& folder);
QString FindLanguageForLocale(const QString& folder, const QLocale& locale);

// --- The list of languages --------------------------------------------------------------------

// The descriptive keys of a file's Lang section, read as the settings file reads keys (blanks
// around "=" allowed), from the text decoded in the file's character set.
struct TLanguageInfo {
    QString Code;
    QString Name;        // the file name when the key is missing
    QString Author;      // "??" when missing
    QString Version;     // "??" when missing
    QString Description; // "??" when missing
};
TLanguageInfo ReadLanguageInfo(const QString& path);

struct TLanguageEntry {
    QString Caption;  // shown in the list
    QString FileName; // empty for the built-in language
    QString File;     // the four texts shown for a selected entry
    QString Author;
    QString Version;
    QString Description;
};

// The built-in language and every "*.lng" of folder, in alphabetical order of the shown text.
std::vector<TLanguageEntry> ListLanguages(const QString& folder);
// The entry of the language in force: the built-in one for an empty langFile, else the one
// whose file name equals langFile without regard to case; -1 when none.
int CurrentLanguageIndex(const std::vector<TLanguageEntry>& list, const QString& langFile);

// Applies the options dialog's choice: when it differs from the current "LangFile" (letter
// case counts) the setting is written at once and the process's copy follows. Returns true when
// it changed, and the caller asks whether to restart. Throws EIniFileError when the settings
// file refuses the write; the setting and the copy then keep their previous value.
bool ApplyLanguageChoice(TIniFile& ini, const QString& choice);
