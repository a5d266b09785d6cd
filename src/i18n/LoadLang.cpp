/*
 * Keeps the one loaded language file and its character set, finds language files and reads their
 * Lang header, and maps the user's locale to a file. LoadLanguageFrom builds the reader and
 * re-decodes it in the declared character set, and only then installs the form hooks.
 * UnloadLanguage removes the hooks and the reader, after which another file can be loaded. The
 * listing functions read each *.lng file on its own and never touch the loaded state.
 * ApplyLanguageChoice only records a choice in the settings and the application state.
 */
#include "i18n/LoadLang.h"

#include "app/AppState.h"
#include "app/IniFile.h"
#include "app/Settings.h"
#include "i18n/FormHooks.h"
#include "i18n/FormTranslate.h"
#include "i18n/LangCharset.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace {

// Process-wide state: the reader owns the loaded file, and charset stays -1 when none is loaded or
// the file declares none.
struct TLanguageState {
    std::unique_ptr<TS4IniFile> reader;
    int charset = -1;
};

// A function-local static, so the state exists on first use whatever the order of static
// initialisation.
TLanguageState& State() {
    static TLanguageState state;
    return state;
}

// The abbreviated language names Windows gives; a row with AnyTerritory serves every territory
// of its language that has no row of its own.
struct TLocaleAbbrev {
    QLocale::Language language;
    QLocale::Territory territory;
    const char* abbrev;
};

// Order within a language does not matter: a matching territory row returns at once, while the
// AnyTerritory row is only remembered as the fallback.
const TLocaleAbbrev LocaleAbbrevs[] = {
    {QLocale::English, QLocale::AnyTerritory, "ENU"},
    {QLocale::English, QLocale::UnitedStates, "ENU"},
    {QLocale::English, QLocale::UnitedKingdom, "ENG"},
    {QLocale::English, QLocale::Australia, "ENA"},
    {QLocale::English, QLocale::Canada, "ENC"},
    {QLocale::English, QLocale::NewZealand, "ENZ"},
    {QLocale::English, QLocale::Ireland, "ENI"},
    {QLocale::English, QLocale::SouthAfrica, "ENS"},
    {QLocale::English, QLocale::India, "ENN"},
    {QLocale::English, QLocale::Singapore, "ENE"},
    {QLocale::English, QLocale::Philippines, "ENP"},
    {QLocale::German, QLocale::AnyTerritory, "DEU"},
    {QLocale::German, QLocale::Switzerland, "DES"},
    {QLocale::German, QLocale::Austria, "DEA"},
    {QLocale::German, QLocale::Luxembourg, "DEL"},
    {QLocale::German, QLocale::Liechtenstein, "DEC"},
    {QLocale::French, QLocale::AnyTerritory, "FRA"},
    {QLocale::French, QLocale::Belgium, "FRB"},
    {QLocale::French, QLocale::Canada, "FRC"},
    {QLocale::French, QLocale::Switzerland, "FRS"},
    {QLocale::French, QLocale::Luxembourg, "FRL"},
    {QLocale::French, QLocale::Monaco, "FRM"},
    {QLocale::Spanish, QLocale::AnyTerritory, "ESN"},
    {QLocale::Spanish, QLocale::Mexico, "ESM"},
    {QLocale::Spanish, QLocale::Argentina, "ESS"},
    {QLocale::Spanish, QLocale::Colombia, "ESO"},
    {QLocale::Spanish, QLocale::Chile, "ESL"},
    {QLocale::Spanish, QLocale::Peru, "ESR"},
    {QLocale::Spanish, QLocale::Venezuela, "ESV"},
    {QLocale::Spanish, QLocale::UnitedStates, "EST"},
    {QLocale::Italian, QLocale::AnyTerritory, "ITA"},
    {QLocale::Italian, QLocale::Switzerland, "ITS"},
    {QLocale::Portuguese, QLocale::AnyTerritory, "PTG"},
    {QLocale::Portuguese, QLocale::Brazil, "PTB"},
    {QLocale::Dutch, QLocale::AnyTerritory, "NLD"},
    {QLocale::Dutch, QLocale::Belgium, "NLB"},
    {QLocale::Swedish, QLocale::AnyTerritory, "SVE"},
    {QLocale::Swedish, QLocale::Finland, "SVF"},
    {QLocale::Chinese, QLocale::AnyTerritory, "CHS"},
    {QLocale::Chinese, QLocale::Taiwan, "CHT"},
    {QLocale::Chinese, QLocale::HongKong, "ZHH"},
    {QLocale::Chinese, QLocale::Singapore, "ZHI"},
    {QLocale::Chinese, QLocale::Macao, "ZHM"},
    {QLocale::Arabic, QLocale::AnyTerritory, "ARA"},
    {QLocale::Arabic, QLocale::Egypt, "ARE"},
    {QLocale::Russian, QLocale::AnyTerritory, "RUS"},
    {QLocale::Ukrainian, QLocale::AnyTerritory, "UKR"},
    {QLocale::Polish, QLocale::AnyTerritory, "PLK"},
    {QLocale::Czech, QLocale::AnyTerritory, "CSY"},
    {QLocale::Slovak, QLocale::AnyTerritory, "SKY"},
    {QLocale::Slovenian, QLocale::AnyTerritory, "SLV"},
    {QLocale::Croatian, QLocale::AnyTerritory, "HRV"},
    {QLocale::Serbian, QLocale::AnyTerritory, "SRB"},
    {QLocale::Bulgarian, QLocale::AnyTerritory, "BGR"},
    {QLocale::Romanian, QLocale::AnyTerritory, "ROM"},
    {QLocale::Hungarian, QLocale::AnyTerritory, "HUN"},
    {QLocale::Greek, QLocale::AnyTerritory, "ELL"},
    {QLocale::Turkish, QLocale::AnyTerritory, "TRK"},
    {QLocale::Japanese, QLocale::AnyTerritory, "JPN"},
    {QLocale::Korean, QLocale::AnyTerritory, "KOR"},
    {QLocale::Danish, QLocale::AnyTerritory, "DAN"},
    {QLocale::Finnish, QLocale::AnyTerritory, "FIN"},
    {QLocale::NorwegianBokmal, QLocale::AnyTerritory, "NOR"},
    {QLocale::NorwegianNynorsk, QLocale::AnyTerritory, "NON"},
    {QLocale::Icelandic, QLocale::AnyTerritory, "ISL"},
    {QLocale::Lithuanian, QLocale::AnyTerritory, "LTH"},
    {QLocale::Latvian, QLocale::AnyTerritory, "LVI"},
    {QLocale::Estonian, QLocale::AnyTerritory, "ETI"},
    {QLocale::Hebrew, QLocale::AnyTerritory, "HEB"},
    {QLocale::Persian, QLocale::AnyTerritory, "FAR"},
    {QLocale::Thai, QLocale::AnyTerritory, "THA"},
    {QLocale::Vietnamese, QLocale::AnyTerritory, "VIT"},
    {QLocale::Indonesian, QLocale::AnyTerritory, "IND"},
    {QLocale::Malay, QLocale::AnyTerritory, "MSL"},
    {QLocale::Hindi, QLocale::AnyTerritory, "HIN"},
    {QLocale::Catalan, QLocale::AnyTerritory, "CAT"},
    {QLocale::Basque, QLocale::AnyTerritory, "EUQ"},
    {QLocale::Galician, QLocale::AnyTerritory, "GLC"},
    {QLocale::Belarusian, QLocale::AnyTerritory, "BEL"},
    {QLocale::Macedonian, QLocale::AnyTerritory, "MKI"},
    {QLocale::Albanian, QLocale::AnyTerritory, "SQI"},
    {QLocale::Georgian, QLocale::AnyTerritory, "KAT"},
    {QLocale::Armenian, QLocale::AnyTerritory, "HYE"},
    {QLocale::Azerbaijani, QLocale::AnyTerritory, "AZE"},
    {QLocale::Kazakh, QLocale::AnyTerritory, "KKZ"},
    {QLocale::Uzbek, QLocale::AnyTerritory, "UZB"},
    {QLocale::Afrikaans, QLocale::AnyTerritory, "AFK"},
    {QLocale::Welsh, QLocale::AnyTerritory, "CYM"},
    {QLocale::Irish, QLocale::AnyTerritory, "IRE"},
};

bool IsPlainFileName(const QString& name) {
    // Accepts only a bare name: empty names, dot entries, either separator and NUL are refused, so
    // the joined path names a direct entry of the folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

// "*.lng" entries of folder in the order the file system lists them (every kind, hidden too).
QStringList LanguageFiles(const QString& folder) {
    QStringList names;
    // An empty folder yields no names instead of being handed to QDirIterator.
    if (folder.isEmpty())
        return names;
    QDirIterator it(folder, {QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    return names;
}

QString RemoveQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        // Double or single quotes count only as a matching pair: 'abc' gives abc, while 'abc" and
        // a lone quote stay as they are.
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// A key of a section the way the settings file reads it: blanks around names and values do
// not count, the first match wins, ';' starts a comment line.
bool ReadProfileEntry(const QStringList& lines, const QString& section, const QString& key,
                      QString& value) {
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first section of that name is read; the next header ends the search even
            // when the same section appears again later.
            if (inSection)
                return false;
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A header without a closing ']' matches no section.
            inSection = close > 0 &&
                        line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that begin with '='. Blanks around the key and value are dropped, so
        // "  Name = 'Deutsch' " gives Deutsch.
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            value = RemoveQuotes(line.mid(eq + 1).trimmed());
            return true;
        }
    }
    return false;
}

} // namespace

TS4IniFile* LanguageReader() {
    // Null while no language is loaded; the pointer stays valid until UnloadLanguage.
    return State().reader.get();
}

int LanguageCharset() {
    return State().charset;
}

int ReadLanguageCharset(const TS4IniFile& reader, int charset) {
    // CHARSET gives a name and CODEPAGE a number, and a CODEPAGE that ParseInteger accepts wins
    // over the name. A name not in the table leaves the incoming charset. A missing CODEPAGE
    // offers the charset found so far, written as text.
    const QString name = reader.ReadEntry(QStringLiteral("LANG"), QStringLiteral("CHARSET"), {});
    if (!name.isEmpty())
        CharsetFromName(name, charset);
    const QString number = reader.ReadEntry(QStringLiteral("LANG"), QStringLiteral("CODEPAGE"),
                                            QString::number(charset));
    int value = 0;
    if (TIniFile::ParseInteger(number, value))
        charset = value;
    return charset;
}

bool LoadLanguage(const QString& fileName) {
    return LoadLanguageFrom(LanguageFolder(), fileName);
}

bool LoadLanguageFrom(const QString& folder, const QString& fileName) {
    TLanguageState& state = State();
    // A second load is refused while a reader is held; UnloadLanguage must come first.
    if (fileName.isEmpty() || state.reader)
        return false;
    const QString path = LanguageFilePath(folder, fileName);
    if (path.isEmpty())
        return false;
    try {
        auto reader = std::make_unique<TS4IniFile>(path);
        const int charset = ReadLanguageCharset(*reader, -1);
        // -1 means no character set was declared, so the first decoding (UTF-8, else Windows-1252)
        // stands.
        if (charset >= 0)
            reader->SetCharset(charset);
        // State is set only after the file was read and decoded, so a failure leaves no
        // half-loaded language.
        state.reader = std::move(reader);
        state.charset = charset;
    } catch (const ELangFileError&) {
        // A language file that cannot be read leaves the built-in English in force.
        return false;
    }
    // The hooks go in last, so no form is translated before the reader is in place.
    InstallFormLoadingHooks(TranslateFormValue, NoteFormComponent);
    return true;
}

void UnloadLanguage() {
    // The hooks go first, so later forms are built untranslated; after this a new LoadLanguageFrom
    // is accepted.
    RemoveFormLoadingHooks();
    State().reader.reset();
    State().charset = -1;
}

QString LanguageFolderOf(const QString& executableFolder) {
    const QDir dir(executableFolder);
    // Lookup order: an exact "language" entry, then a subfolder of that name in any letter case,
    // then the installed data folder under ../share. Each answer ends in '/', and an empty result
    // means none was found.
    if (dir.exists(QStringLiteral("language")))
        return dir.filePath(QStringLiteral("language")) + QLatin1Char('/');
    const QStringList dirs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : dirs) {
        if (name.compare(QLatin1String("language"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name) + QLatin1Char('/');
    }
    const QString installed =
        QDir::cleanPath(dir.filePath(QStringLiteral("../share/zentrope/language")));
    if (QFileInfo(installed).isDir())
        return installed + QLatin1Char('/');
    return QString();
}

QString LanguageFolder() {
    // Without an application object there is no executable folder, and so no language folder.
    if (!QCoreApplication::instance())
        return QString();
    return LanguageFolderOf(QCoreApplication::applicationDirPath());
}

QString LanguageFilePath(const QString& folder, const QString& fileName) {
    if (folder.isEmpty() || !IsPlainFileName(fileName))
        return QString();
    const QDir dir(folder);
    // The exact name is tried first; the folder is scanned only when that name is missing.
    const QFileInfo exact(dir.filePath(fileName));
    if (exact.isFile())
        return exact.filePath();
    // Names written on a system that ignores letter case still find their file.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return QString();
}

QString AbbreviatedLanguageName(const QLocale& locale) {
    const char* fallback = nullptr;
    for (const TLocaleAbbrev& row : LocaleAbbrevs) {
        if (row.language != locale.language())
            continue;
        if (row.territory == locale.territory())
            return QString::fromLatin1(row.abbrev);
        if (row.territory == QLocale::AnyTerritory)
            fallback = row.abbrev;
    }
    // Serbian has only an AnyTerritory row, so the loop's fallback is SRB; Latin script overrides
    // it with SRL.
    if (locale.language() == QLocale::Serbian && locale.script() == QLocale::LatinScript)
        return QStringLiteral("SRL");
    return fallback ? QString::fromLatin1(fallback) : QString();
}

QLocale UserLocale() {
    // The interface languages follow LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
    const QStringList ui = QLocale::system().uiLanguages();
    // The first preferred interface language wins; the system locale serves only when the list is
    // empty.
    return ui.isEmpty() ? QLocale::system() : QLocale(ui.first());
}

QString FindLanguageForLocale(const QString& folder) {
    return FindLanguageForLocale(folder, UserLocale());
}

QString FindLanguageForLocale(const QString& folder, const QLocale& locale) {
    const QString abbrev = AbbreviatedLanguageName(locale);
    // English needs no file, and an unknown language finds none.
    if (abbrev.isEmpty() || abbrev.startsWith(QLatin1String("en"), Qt::CaseInsensitive))
        return QString();
    for (const QString& name : LanguageFiles(folder)) {
        const QString code = ReadLanguageInfo(QDir(folder).filePath(name)).Code;
        // The file's Code is tested as a prefix of the abbreviation. For an Austrian German locale
        // (DEA), a Code of DE matches but DEU does not. The first such file in listing order is
        // returned.
        if (!code.isEmpty() && abbrev.startsWith(code, Qt::CaseInsensitive))
            return name;
    }
    return QString();
}

TLanguageInfo ReadLanguageInfo(const QString& path) {
    TLanguageInfo info;
    const QString unknown = QStringLiteral("??");
    info.Name = QFileInfo(path).fileName();
    info.Author = info.Version = info.Description = unknown;
    try {
        // The file is decoded in its declared character set, the same way LoadLanguageFrom does,
        // so the header fields are read in the same decoding as a loaded file.
        TS4IniFile reader(path);
        const int charset = ReadLanguageCharset(reader, -1);
        if (charset >= 0)
            reader.SetCharset(charset);
        const QString lang = QStringLiteral("Lang");
        const QStringList& lines = reader.Lines();
        ReadProfileEntry(lines, lang, QStringLiteral("Code"), info.Code);
        QString name;
        // An empty name would leave a blank row in the list.
        if (ReadProfileEntry(lines, lang, QStringLiteral("Name"), name) && !name.isEmpty())
            info.Name = name;
        ReadProfileEntry(lines, lang, QStringLiteral("Author"), info.Author);
        ReadProfileEntry(lines, lang, QStringLiteral("Version"), info.Version);
        ReadProfileEntry(lines, lang, QStringLiteral("Description"), info.Description);
    } catch (const ELangFileError&) {
        // Unreadable: listed under its file name, never matched.
    }
    return info;
}

std::vector<TLanguageEntry> ListLanguages(const QString& folder) {
    std::vector<TLanguageEntry> list;
    // The built-in entry has an empty FileName, which CurrentLanguageIndex matches to an empty
    // choice.
    list.push_back({QStringLiteral("English (default)"), QString(), QStringLiteral("(no file)"),
                    QStringLiteral("Quorvel"), QString::fromLatin1(VersionText),
                    QStringLiteral("This language contained directly in the Zentrope "
                                   "executable, no file used")});
    for (const QString& name : LanguageFiles(folder)) {
        const TLanguageInfo info = ReadLanguageInfo(QDir(folder).filePath(name));
        list.push_back({info.Name, name, name, info.Author, info.Version, info.Description});
    }
    // The sort is stable, so entries with equal captions keep the folder's listing order; the
    // built-in entry is sorted by its caption like any other.
    std::stable_sort(list.begin(), list.end(),
                     [](const TLanguageEntry& a, const TLanguageEntry& b) {
                         return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
                     });
    return list;
}

int CurrentLanguageIndex(const std::vector<TLanguageEntry>& list, const QString& langFile) {
    for (size_t i = 0; i < list.size(); ++i) {
        // An empty langFile selects the entry without a file; otherwise file names are compared
        // ignoring case. The result is -1 when nothing matches.
        const bool match = langFile.isEmpty()
                               ? list[i].FileName.isEmpty()
                               : list[i].FileName.compare(langFile, Qt::CaseInsensitive) == 0;
        if (match)
            return static_cast<int>(i);
    }
    return -1;
}

bool ApplyLanguageChoice(TIniFile& ini, const QString& choice) {
    // The comparison is exact, so a choice differing only in letter case is written again. Only
    // the setting and AppState change here; the language itself is neither loaded nor unloaded.
    if (choice == AppState().LangFile)
        return false;
    WriteSetting(ini, TSetting::LangFile, choice);
    AppState().LangFile = choice;
    return true;
}
