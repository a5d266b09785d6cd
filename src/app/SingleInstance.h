#pragma once
// The single-instance guard: a running player listens on a local socket of the user named
// after the executable ("OnlyOne" + its file name); a later start that reaches it hands over
// its command line and ends. A socket name that accepts no connection was left by a player
// that died: the new player removes it and listens in its place.

#include "app/InstanceMessages.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& executablePath, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // A connection to the running player, or null when there is none. With none, this process
    // has become the running player (unless the socket could not be made or a player that
    // does not answer holds the name). Asked once.
    std::unique_ptr<QLocalSocket> FindRunningInstance();
    // Sends the restore, then the joined command line when it is not empty, and closes the
    // connection. False when the bytes could not be delivered.
    static bool HandOffToInstance(QLocalSocket& instance, const QStringList& params);

    // True while this process listens as the running player.
    bool OwnsMarker() const;
    QString SocketPath() const { return FSocketPath; }

signals:
    // The messages of a second start, in the order it sent them.
    void RestoreRequested();
    void ParamsReceived(const QString& joinedCommandLine);

private:
    void AcceptConnections();
    void Deliver(const std::vector<TInstanceRecord>& records);

    QString FSocketPath;
    QLocalServer* FServer = nullptr;
};
