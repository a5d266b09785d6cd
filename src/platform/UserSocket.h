#pragma once
// Local sockets that only the user reaches: where a named socket lives, and who is on the
// other end of a connection.

#include <QString>
#include <QtGlobal>

// The full path of the socket with this name: in $XDG_RUNTIME_DIR when that names a folder
// owned by the user and closed to others, else in the private folder /tmp/zentrope-UID. A
// name too long for a socket path is replaced by "OnlyOne-" and a hash of it. Empty when no
// private folder can be had.
QString UserSocketPath(const QString& name);

// True when the peer of the connected local socket runs as this user.
bool PeerIsThisUser(qintptr socketDescriptor);
