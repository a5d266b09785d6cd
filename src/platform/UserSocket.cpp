/*
 * Picks the socket folder and shortens names that would overflow sockaddr_un's path. The folder is
 * $XDG_RUNTIME_DIR when lstat shows a directory owned by this user with no group or other
 * permission bits, else a forced private folder under /tmp. PeerIsThisUser checks the connecting
 * side through SO_PEERCRED.
 */
#include "platform/UserSocket.h"

#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool IsPrivateFolder(const QString& folder) {
    struct stat st {};
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) &&
           lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

QString SocketFolder() {
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (IsPrivateFolder(runtime))
        return runtime;
    const QString fallback = QStringLiteral("/tmp/zentrope-%1").arg(getuid());
    return ForcePrivateFolder(fallback) ? fallback : QString();
}

} // namespace

QString UserSocketPath(const QString& name) {
    const QString folder = SocketFolder();
    if (folder.isEmpty())
        return QString();
    QString path = folder + QLatin1Char('/') + name;
    // Qt binds the socket in a temporary folder beside it first: leave room for that name.
    if (QFile::encodeName(path).size() + 16 >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        const QByteArray hash =
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
        path = folder + QStringLiteral("/OnlyOne-") + QString::fromLatin1(hash);
    }
    return path;
}

bool PeerIsThisUser(qintptr socketDescriptor) {
    ucred cred {};
    socklen_t size = sizeof(cred);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == getuid();
}
