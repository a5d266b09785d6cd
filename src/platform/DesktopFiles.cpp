/*
 * Resolves the freedesktop folders from XDG_* variables into a TXdgPlaces value, which then
 * derives the paths of mimeapps.list files, desktop entries, MIME packages and hicolor icons.
 * Files are read whole with ReadWholeFile and replaced with WriteFileAtomically; InstallUserIcon
 * combines the two so that it skips the write when the stored bytes already match. After files
 * change, UpdateDesktopDatabases runs the system's database tools on the user's folders, with each
 * run bounded by a timeout. MIME type names for a suffix come from Qt's MIME database.
 */
#include "platform/DesktopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString HomeFolder() {
    return QDir::homePath();
}

// An absolute folder from the environment, else the default below the home folder.
QString EnvFolder(const char* name, const QString& fallback) {
    // An unset variable reads as an empty string, which is not absolute, so it falls back just
    // like a relative value; e.g. "cfg" gives the fallback, while "/a//b/" gives "/a/b".
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// Splits a colon-separated list and drops empty and relative entries, falling back only when no
// absolute entry remains; e.g. "rel:/opt/share::" gives {"/opt/share"}, while "rel" alone gives
// the fallback.
QStringList EnvFolders(const char* name, const QStringList& fallback) {
    QStringList result;
    for (const QString& part :
         qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(part))
            result << QDir::cleanPath(part);
    }
    return result.isEmpty() ? fallback : result;
}

// Runs a tool found on PATH with stdout discarded and stderr passed through; a tool that is not
// installed is skipped silently, and its exit status is never looked at.
void RunTool(const QString& tool, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    // A hung tool must not hold the player; the files are written already.
    if (!process.waitForFinished(30000))
        process.kill(), process.waitForFinished(1000);
}

} // namespace

TXdgPlaces TXdgPlaces::FromEnvironment() {
    TXdgPlaces p;
    // Each home falls back on its own, so an unset XDG_DATA_HOME still gets ~/.local/share when
    // XDG_CONFIG_HOME is set.
    p.ConfigHome = EnvFolder("XDG_CONFIG_HOME", HomeFolder() + QStringLiteral("/.config"));
    p.DataHome = EnvFolder("XDG_DATA_HOME", HomeFolder() + QStringLiteral("/.local/share"));
    p.ConfigDirs = EnvFolders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    p.DataDirs = EnvFolders("XDG_DATA_DIRS",
                            {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // Names are lowered because MimeAppsLists builds "<desktop>-mimeapps.list" from them; e.g.
    // "GNOME:Unity" gives gnome and unity.
    for (const QString& d :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        p.Desktops << d.toLower();
    return p;
}

QString TXdgPlaces::UserMimeAppsList() const {
    return ConfigHome + QStringLiteral("/mimeapps.list");
}

QStringList TXdgPlaces::MimeAppsLists() const {
    // Search order is config home, config dirs, then the applications folders of the data home and
    // the data dirs; within each folder every desktop-specific file comes before the plain one.
    // E.g. with Desktops {kde} and default places the list starts ~/.config/kde-mimeapps.list,
    // ~/.config/mimeapps.list, /etc/xdg/kde-mimeapps.list.
    QStringList folders{ConfigHome};
    folders << ConfigDirs;
    folders << DataHome + QStringLiteral("/applications");
    for (const QString& d : DataDirs)
        folders << d + QStringLiteral("/applications");
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : Desktops)
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

QString TXdgPlaces::UserApplications() const {
    return DataHome + QStringLiteral("/applications");
}

QString TXdgPlaces::UserMimeFolder() const {
    return DataHome + QStringLiteral("/mime");
}

QString TXdgPlaces::FindDesktopEntry(const QString& id) const {
    // Refusing slashes and a leading dot keeps the id a single name inside each applications
    // folder; ".." is refused by the dot check.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return QString();
    // The user's folder is searched first, so a user copy shadows a system entry with the same id.
    QStringList folders{UserApplications()};
    for (const QString& d : DataDirs)
        folders << d + QStringLiteral("/applications");
    for (const QString& folder : folders) {
        QString candidate = folder + QLatin1Char('/') + id;
        if (QFileInfo(candidate).isFile())
            return candidate;
        // "vendor-app.desktop" names "vendor/app.desktop" as well.
        QString nested = id;
        // Only the first dash becomes a slash: "org-foo-bar.desktop" is also tried as
        // "org/foo-bar.desktop", and a dash at index 0 is not tried.
        const qsizetype dash = nested.indexOf(QLatin1Char('-'));
        if (dash > 0) {
            nested[dash] = QLatin1Char('/');
            candidate = folder + QLatin1Char('/') + nested;
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return QString();
}

bool ReadWholeFile(const QString& path, QByteArray& data) {
    // Cleared first, so data is empty when the file is missing or cannot be opened.
    data.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    // Success also requires that no error was recorded on the file while reading.
    return file.error() == QFile::NoError;
}

bool WriteFileAtomically(const QString& path, const QByteArray& data) {
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Dot-file managers link these files; the link must stay a link.
        const QString resolved = info.symLinkTarget();
        // A link that cannot be resolved fails instead of being replaced by a regular file.
        if (resolved.isEmpty())
            return false;
        target = resolved;
    }
    // Creates the target's folder, e.g. ~/.local/share/icons/hicolor/48x48/apps for a first icon;
    // QDir().mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // QSaveFile writes a temporary file and renames it over the target on commit, so readers see
    // either the old or the new contents.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write discards the temporary file and leaves the target untouched.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QStringList MimeTypeNamesOfSuffix(const QString& suffix) {
    if (suffix.isEmpty())
        return {};
    const QMimeDatabase db;
    // The dummy base name means only the suffix decides the match; the first valid, non-default
    // type wins and any later matches are ignored.
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("file.") + suffix);
    for (const QMimeType& type : types) {
        // isDefault marks Qt's generic fallback type, which would only say that the suffix is
        // unknown.
        if (!type.isValid() || type.isDefault())
            continue;
        // The canonical name leads, followed by its aliases without duplicates.
        QStringList names{type.name()};
        for (const QString& alias : type.aliases()) {
            if (!names.contains(alias))
                names << alias;
        }
        return names;
    }
    return {};
}

void UpdateDesktopDatabases(const TXdgPlaces& places) {
    // Each tool runs only when its input folder exists, so no process starts for a user without
    // MIME packages or desktop entries.
    if (QFileInfo(places.UserMimeFolder() + QStringLiteral("/packages")).isDir())
        RunTool(QStringLiteral("update-mime-database"), {places.UserMimeFolder()});
    if (QFileInfo(places.UserApplications()).isDir())
        RunTool(QStringLiteral("update-desktop-database"), {places.UserApplications()});
}

bool InstallUserIcon(const TXdgPlaces& places, const QString& name, const QByteArray& data,
                     const QString& sizeFolder, const QString& extension) {
    // Empty data is refused, so an empty icon file is never installed.
    if (data.isEmpty())
        return false;
    // E.g. name "player", sizeFolder "48x48" and extension "png" give
    // <DataHome>/icons/hicolor/48x48/apps/player.png.
    const QString path = places.DataHome + QStringLiteral("/icons/hicolor/") + sizeFolder +
                         QStringLiteral("/apps/") + name + QLatin1Char('.') + extension;
    QByteArray present;
    // Identical bytes skip the write; a missing file reads as empty, which never equals the
    // non-empty data, so it is written.
    if (ReadWholeFile(path, present) && present == data)
        return true;
    return WriteFileAtomically(path, data);
}
