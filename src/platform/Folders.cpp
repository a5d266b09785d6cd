/*
 * Computes per-user file locations from XDG variables, with fallbacks below the home folder. Makes
 * filesystem changes through POSIX calls: creating an owner-only folder, emptying a folder tree
 * without following links, renaming with or without replacing, and creating a chain of folders.
 * Results come back as a return value or as errno text, and ForceFolders throws EPlayerError for a
 * path it cannot use.
 */
#include "platform/Folders.h"

#include "playlist/PlayerError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString SettingsFilePath(const QString& executablePath) {
    const QFileInfo exe(executablePath);
    // completeBaseName drops only the last suffix: "tool.bin" gives "tool.ini" and "a.b.c" gives
    // "a.b.ini".
    const QString fileName = exe.completeBaseName() + QStringLiteral(".ini");
    const QString beside = exe.absolutePath() + QLatin1Char('/') + fileName;
    // An existing file beside the executable wins even when that folder is read-only.
    if (QFileInfo::exists(beside) || QFileInfo(exe.absolutePath()).isWritable())
        return beside;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zentrope/") + fileName;
}

QString UserCacheFolder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        return QDir::cleanPath(cache);
    return QDir::homePath() + QStringLiteral("/.cache");
}

QString GetWindowsFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/zentrope");
}

QString PrivateTempFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it exists as a directory; otherwise the /tmp fallback
    // includes the user id, so each user gets a separate name.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime) + QStringLiteral("/__ztr__");
    return QStringLiteral("/tmp/__ztr__-%1").arg(getuid());
}

// Returns true only for a real directory owned by this user with no group or other permission bits
// left.
bool ForcePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const QFileInfo info(folder);
    // Parents are made by Qt with default modes; only the last component is created with 0700.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // EEXIST is accepted so that an existing entry is checked below instead of being refused.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat: a symbolic link planted in the folder's place is refused, not followed.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // Extra bits are removed, e.g. mode 0755 becomes 0700.
    if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

namespace {

// Works below an open folder descriptor so that no path is resolved through a link.
void ClearAt(int dirFd) {
    // fdopendir takes over the descriptor, so closedir below closes it; when fdopendir fails, the
    // descriptor is closed here.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat st {};
        // Entries that vanish or cannot be stat'ed are skipped; AT_SYMLINK_NOFOLLOW makes a link
        // to a folder count as a non-folder, so the link itself is unlinked.
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                // Owner rwx is added so that a folder lacking read, write or search permission can
                // still be listed and emptied.
                fchmod(sub, st.st_mode | S_IRWXU);
                ClearAt(sub);
            }
            // Removal is tried even when opening failed; errors are ignored, so a folder that
            // still holds entries stays.
            unlinkat(dirfd(dir), name, AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(dir), name, 0);
        }
    }
    closedir(dir);
}

} // namespace

void ClearFolder(const QString& folder, bool removeFolder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    // O_NOFOLLOW makes open fail on a link, which sends that case to the branch below.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        // The folder itself is a link: remove the link, never what it points to.
        struct stat st {};
        if (removeFolder && lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(path.constData());
        return;
    }
    ClearAt(fd);
    // rmdir runs after the contents are removed and fails quietly if anything remains.
    if (removeFolder)
        rmdir(path.constData());
}

// Returns an empty string on success, otherwise the system's text for errno.
QString RenameFile(const QString& from, const QString& to, bool replace) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = 0;
    if (replace) {
        result = ::rename(source.constData(), target.constData());
    } else {
        // The kernel refuses to replace: a file made at the target meanwhile is never lost.
        result =
            renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that kind of rename.
            struct stat st {};
            // lstat counts any link at the target, even a dangling one, as existing, and reports
            // EEXIST just as the kernel path would.
            if (lstat(target.constData(), &st) == 0) {
                errno = EEXIST;
                result = -1;
            } else {
                result = ::rename(source.constData(), target.constData());
            }
        }
    }
    if (result == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates each missing ancestor recursively before the folder itself; returns true if the folder
// exists at the end, otherwise stores errno in error when it is given.
bool ForceFolders(const QString& folder, int* error) {
    QString dir = folder;
    // Trailing slashes are removed, but a lone "/" keeps its slash; e.g. "/a/b//" becomes "/a/b".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // An empty path, or a bare name that is not an existing folder, throws instead of returning
    // false; e.g. "logs" throws unless ./logs exists.
    if (dir.isEmpty() || (!dir.contains(QLatin1Char('/')) && !QFileInfo(dir).isDir()))
        throw EPlayerError(QStringLiteral("Unable to create directory"));
    if (QFileInfo(dir).isDir())
        return true;
    const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
    // slash > 0 stops the recursion at the root: for "/a" the slash is at 0, so only "/a" itself
    // is created.
    if (slash > 0 && !ForceFolders(dir.left(slash), error))
        return false;
    // A folder that appears between the check and mkdir still counts as success.
    if (mkdir(QFile::encodeName(dir).constData(), 0777) == 0 || QFileInfo(dir).isDir())
        return true;
    if (error)
        *error = errno;
    return false;
}
