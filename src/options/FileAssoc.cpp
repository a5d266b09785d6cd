/*
 * Registers and checks file associations in the user's freedesktop MIME setup. RegisterFileType
 * first turns an extension into MIME type names through the context's TypeNames callback. It may
 * then install a MIME package and the player's own desktop entry and icons. Finally it rewrites
 * the user's mimeapps.list through TMimeAppsList so the chosen desktop id heads the default line
 * of every name, and it returns the id it displaced. IsFileTypeHandler reads the lists named by
 * the context's places, in their order, and compares the Exec program of the first default that
 * has an installed entry against the executable. The movie and playlist wrappers store the
 * displaced id in the "PrevAssoc" setting and use it again when restoring.
 */
#include "options/FileAssoc.h"

#include "app/Settings.h"
#include "app/StrUtils.h"
#include "options/DesktopEntry.h"
#include "options/MimeAppsList.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString OpenVerb = QStringLiteral("Open");
const QString MovieExtension = QStringLiteral(".swf");
const QString PlaylistExtension = QStringLiteral(".ztr");

// Accepts both ".swf" and "swf". Only one leading dot is dropped, so "." gives an empty suffix,
// which RegisterFileType refuses.
QString SuffixOf(const QString& extension) {
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

// A desktop entry id: "name.desktop", no folder, nothing a list line cannot hold.
bool IsDesktopId(const QString& id) {
    return TMimeAppsList::IsValidName(id) && id.endsWith(QLatin1String(".desktop")) &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('"')) &&
           !id.contains(QLatin1Char('\\'));
}

bool IsOpenVerb(const QString& verb) {
    // Case-insensitive, so "open" and "OPEN" both pass. Any other verb makes the public functions
    // return empty or false without touching anything.
    return verb.compare(OpenVerb, Qt::CaseInsensitive) == 0;
}

QByteArray ResourceBytes(const QString& path) {
    QFile file(path);
    // A resource that cannot be opened yields empty bytes rather than an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The types the player's entry declares: the movie type under each of its names, and the
// playlist type.
QStringList OwnMimeTypes(const QStringList& extra) {
    // The two movie names and the playlist type always come first. Extra names follow in their
    // given order, skipping duplicates and any name that could not stand as one key of a list
    // line.
    QStringList types{QStringLiteral("application/x-shockwave-flash"),
                      QStringLiteral("application/vnd.adobe.flash.movie"),
                      QString::fromLatin1(PlaylistMimeType)};
    for (const QString& t : extra) {
        if (!types.contains(t) && TMimeAppsList::IsValidName(t))
            types << t;
    }
    return types;
}

bool InstallOwnEntry(const TFileTypeContext& context, const QStringList& types) {
    // The three fixed types appear in every version of the entry, whichever extension is being
    // registered, so a later registration never loses an earlier type.
    const QByteArray entry = DesktopEntryText(context.Executable, OwnMimeTypes(types));
    if (entry.isEmpty() || context.Executable.isEmpty())
        return false;
    const QString path =
        context.Places.UserApplications() + QLatin1Char('/') + QString::fromLatin1(OwnDesktopId);
    QByteArray present;
    if (!ReadWholeFile(path, present))
        return false;
    // The file is rewritten only when its bytes differ, so repeated registrations leave an
    // identical entry untouched. A failed read returns before any write.
    if (present != entry && !WriteFileAtomically(path, entry))
        return false;
    const QString icon = QString::fromLatin1(OwnIconName);
    // Icon results are not checked: the call succeeds once the entry is in place.
    InstallUserIcon(context.Places, icon, context.IconPng256, QStringLiteral("256x256"),
                    QStringLiteral("png"));
    InstallUserIcon(context.Places, icon, context.IconSvg, QStringLiteral("scalable"),
                    QStringLiteral("svg"));
    return true;
}

bool InstallPackage(const TFileTypeContext& context, const QString& type,
                    const QString& description, const QString& suffix) {
    if (!TMimeAppsList::IsValidName(type))
        return false;
    const QByteArray text = MimePackageText(type, description, QStringLiteral("*.") + suffix);
    // Every call writes the same package path, so the file declares only the type of the latest
    // call.
    const QString path = context.Places.UserMimeFolder() + QStringLiteral("/packages/zentrope.xml");
    QByteArray present;
    // An identical package counts as success without a write.
    if (ReadWholeFile(path, present) && present == text)
        return true;
    return WriteFileAtomically(path, text);
}

// The type names of an extension: the system's, else typeName alone.
QStringList TypeNamesFor(const TFileTypeContext& context, const QString& extension,
                         const QString& typeName, QString* current = nullptr) {
    // With no TypeNames callback the system is not asked, and only typeName can supply a name.
    const QStringList system =
        context.TypeNames ? context.TypeNames(SuffixOf(extension)) : QStringList();
    // current receives the system's main type, or empty when the system knows none.
    // RegisterFileType uses that emptiness to decide whether to declare a package.
    if (current)
        *current = system.value(0);
    if (!system.isEmpty())
        return system;
    // For example, ".ztr" unknown to the system with typeName "application/x-zentrope-playlist"
    // gives that one name. ".swf" with no typeName and no system type gives an empty list.
    return typeName.isEmpty() ? QStringList() : QStringList{typeName};
}

} // namespace

// Only the executable and the icons are set here; Places, TypeNames and UpdateDatabases keep their
// member defaults.
TFileTypeContext TFileTypeContext::ForPlayer(const QString& executable) {
    TFileTypeContext context;
    context.Executable = executable;
    context.IconPng256 = ResourceBytes(QStringLiteral(":/icons/zentrope-256.png"));
    context.IconSvg = ResourceBytes(QStringLiteral(":/icons/zentrope.svg"));
    return context;
}

QString RegisterFileType(const TFileTypeContext& context, const QString& extension,
                         const QString& command, const QString& verb, const QString& typeName,
                         const QString& description) {
    if (!IsOpenVerb(verb) || SuffixOf(extension).isEmpty())
        return QString();
    // An extension that names a type keeps it; the command changes inside that type.
    QString current;
    const QStringList names = TypeNamesFor(context, extension, typeName, &current);
    if (names.isEmpty())
        return QString(); // no type to work in: the association is left alone
    bool changed = false;
    // A package is declared only when the system has no type for the extension and a description
    // was given. In that case names.first() is typeName.
    if (current.isEmpty() && !description.isEmpty()) {
        if (!InstallPackage(context, names.first(), description, SuffixOf(extension)))
            return QString();
        changed = true;
    }

    // An empty command means the player's own entry, which is installed before it is made the
    // default.
    const bool own = command.isEmpty();
    const QString id = own ? QString::fromLatin1(OwnDesktopId) : command;
    // A command that fails this check returns empty without the list being read or changed.
    if (!IsDesktopId(id))
        return QString();
    if (own) {
        if (!InstallOwnEntry(context, names))
            return QString();
        changed = true;
    }

    const QString listPath = context.Places.UserMimeAppsList();
    QByteArray before;
    // The list is read before any change. If reading fails, no default is replaced and nothing is
    // reported as previous.
    if (!ReadWholeFile(listPath, before))
        return QString();
    TMimeAppsList list(before);
    QString previous;
    // previous is the first id of the first name that has a default. For example, names {main,
    // alias} with only alias set gives alias's first id.
    for (const QString& name : names) {
        previous = list.Default(name);
        if (!previous.isEmpty())
            break;
    }
    // Registering the id that is already the default reports no previous one, so a caller never
    // stores its own id as the one to restore.
    if (previous == id)
        previous.clear();
    // Restoring another program's entry also takes the player's own out of the type's list.
    const QString drop = own ? QString() : QString::fromLatin1(OwnDesktopId);
    // Every name, aliases included, gets the id at the head of its line. When drop is set, the
    // player's own id also leaves the rest of each line.
    for (const QString& name : names)
        list.SetDefault(name, id, drop);
    // The list is compared with the original bytes, so a list that is already correct is not
    // rewritten.
    if (list.Text() != before) {
        if (!WriteFileAtomically(listPath, list.Text()))
            previous.clear(); // nothing replaced, nothing to remember
        else
            changed = true;
    }
    // The database tools run once, after the package, the entry or the list changed, and only when
    // the context asks for it.
    if (changed && context.UpdateDatabases)
        UpdateDesktopDatabases(context.Places);
    return previous;
}

bool IsFileTypeHandler(const TFileTypeContext& context, const QString& extension,
                       const QString& verb) {
    // Without a known executable there is nothing to compare, so the answer is false.
    if (!IsOpenVerb(verb) || context.Executable.isEmpty())
        return false;
    // There is no typeName fallback here, so an extension the system cannot type is never reported
    // as handled.
    const QStringList names = TypeNamesFor(context, extension, QString());
    if (names.isEmpty())
        return false;
    // The first list that names a default with an installed entry decides, as desktops read them.
    QString entry;
    for (const QString& file : context.Places.MimeAppsLists()) {
        QByteArray text;
        if (!ReadWholeFile(file, text) || text.isEmpty())
            continue;
        const TMimeAppsList list(text);
        for (const QString& name : names) {
            for (const QString& id : list.Defaults(name)) {
                // An id whose entry file is not found is skipped, and the next id of the same line
                // is tried.
                entry = context.Places.FindDesktopEntry(id);
                if (!entry.isEmpty())
                    break;
            }
            if (!entry.isEmpty())
                break;
        }
        if (!entry.isEmpty())
            break;
    }
    if (entry.isEmpty())
        return false;
    QByteArray text;
    if (!ReadWholeFile(entry, text))
        return false;
    // Only the first argument, the program, is compared. Field codes such as %f in later arguments
    // play no part.
    const QStringList args = ParseExecLine(DesktopEntryValue(text, QStringLiteral("Exec")));
    if (args.isEmpty())
        return false;
    if (args.first() == context.Executable)
        return true;
    // The same file reached through a link counts; another copy does not.
    const QString registered = QFileInfo(args.first()).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a registered program that is
    // gone never matches.
    return !registered.isEmpty() && registered == QFileInfo(context.Executable).canonicalFilePath();
}

void RemoveOwnDefault(const TFileTypeContext& context, const QString& extension) {
    // Only the player's own id is removed; other programs' ids and lines stay. A missing or empty
    // list leaves nothing to do.
    const QStringList names = TypeNamesFor(context, extension, QString());
    const QString listPath = context.Places.UserMimeAppsList();
    QByteArray before;
    if (names.isEmpty() || !ReadWholeFile(listPath, before) || before.isEmpty())
        return;
    TMimeAppsList list(before);
    for (const QString& name : names)
        list.RemoveDefault(name, QString::fromLatin1(OwnDesktopId));
    // The databases are updated only after a real change has been written.
    if (list.Text() != before && WriteFileAtomically(listPath, list.Text()) &&
        context.UpdateDatabases)
        UpdateDesktopDatabases(context.Places);
}

QString StoredPrevAssoc(const QString& command) {
    QString stored = command;
    // ReadBackPrevAssoc turns every '?' back into '"', so the stored text holds no double quote.
    ReplaceChar(stored, QLatin1Char('"'), QLatin1Char('?'));
    return stored;
}

QString ReadBackPrevAssoc(const QString& stored) {
    QString command = stored;
    ReplaceChar(command, QLatin1Char('?'), QLatin1Char('"'));
    return command;
}

void RegisterPlaylistType(const TFileTypeContext& context) {
    // The displaced default is not kept: the return value is ignored. typeName and description let
    // a system without the playlist type declare it.
    RegisterFileType(context, PlaylistExtension, QString(), OpenVerb,
                     QString::fromLatin1(PlaylistMimeType),
                     QString::fromLatin1(PlaylistTypeDescription));
}

void RegisterMovieType(const TFileTypeContext& context, TIniFile& ini) {
    // No typeName is given, so ".swf" is registered only when the system knows a movie type. An
    // empty result leaves any earlier "PrevAssoc" as it was.
    const QString previous =
        RegisterFileType(context, MovieExtension, QString(), OpenVerb, QString(), QString());
    if (!previous.isEmpty())
        WriteSetting(ini, TSetting::PrevAssoc, StoredPrevAssoc(previous));
}

void RestoreMovieType(const TFileTypeContext& context, const TIniFile& ini) {
    const QString previous = ReadBackPrevAssoc(ReadSettingString(ini, TSetting::PrevAssoc));
    // A stored value that is not a desktop id, including an empty setting, removes the player's
    // default instead. Restoring a program also drops the player's id from the type's lines.
    if (IsDesktopId(previous))
        RegisterFileType(context, MovieExtension, previous, OpenVerb, QString(), QString());
    else
        RemoveOwnDefault(context, MovieExtension);
}
