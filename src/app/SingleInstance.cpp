#include "app/SingleInstance.h"

#include "platform/UserSocket.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// A live player answers at once; a hung one is given up on without taking its name.
constexpr int ConnectWaitMs = 500;
constexpr int WriteWaitMs = 2000;
// A peer that neither finishes nor hangs up is dropped after this long.
constexpr int PeerLifetimeMs = 10000;

} // namespace

TSingleInstance::TSingleInstance(const QString& executablePath, QObject* parent)
    : QObject(parent), FSocketPath(UserSocketPath(InstanceMarkerName(executablePath))) {}

TSingleInstance::~TSingleInstance() {
    // Closing the server removes the socket file: the marker is released.
    if (FServer)
        FServer->close();
}

bool TSingleInstance::OwnsMarker() const {
    return FServer && FServer->isListening();
}

std::unique_ptr<QLocalSocket> TSingleInstance::FindRunningInstance() {
    if (FSocketPath.isEmpty() || FServer)
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(FSocketPath);
    if (socket->waitForConnected(ConnectWaitMs))
        return socket;
    const QLocalSocket::LocalSocketError error = socket->error();
    socket.reset();
    // Only a name that refuses connections (or is missing) is taken over; a player that is
    // merely slow keeps it, and this one runs without being found by later starts.
    if (error != QLocalSocket::ConnectionRefusedError &&
        error != QLocalSocket::ServerNotFoundError)
        return nullptr;
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(FSocketPath);
    if (FServer->listen(FSocketPath))
        connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    return nullptr;
}

bool TSingleInstance::HandOffToInstance(QLocalSocket& instance, const QStringList& params) {
    QByteArray bytes = EncodeInstanceRecord({WM_INSTANCE_RESTORE, QString()});
    const QString joined = JoinCommandLine(params);
    if (!joined.isEmpty())
        bytes += EncodeInstanceRecord({WM_INSTANCE_PARAMS, joined});
    bool ok = instance.write(bytes) == bytes.size();
    while (ok && instance.bytesToWrite() > 0)
        ok = instance.waitForBytesWritten(WriteWaitMs);
    instance.disconnectFromServer();
    if (instance.state() != QLocalSocket::UnconnectedState)
        instance.waitForDisconnected(WriteWaitMs);
    return ok;
}

void TSingleInstance::AcceptConnections() {
    while (QLocalSocket* peer = FServer->nextPendingConnection()) {
        if (!PeerIsThisUser(peer->socketDescriptor())) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        auto reader = std::make_shared<TInstanceRecordReader>();
        auto dropped = std::make_shared<bool>(false);
        auto drop = [peer, dropped] {
            *dropped = true;
            peer->abort();
        };
        connect(peer, &QLocalSocket::readyRead, peer, [peer, reader, drop] {
            if (!reader->Feed(peer->readAll()))
                drop();
        });
        // The messages take effect only once the peer has hung up after whole records; a
        // dropped peer has none.
        connect(peer, &QLocalSocket::disconnected, this, [this, peer, reader, dropped] {
            if (!*dropped && reader->Feed(peer->readAll()))
                if (const auto records = reader->Finish())
                    Deliver(*records);
            peer->deleteLater();
        });
        QTimer::singleShot(PeerLifetimeMs, peer, drop);
        if (peer->bytesAvailable() > 0)
            emit peer->readyRead();
    }
}

void TSingleInstance::Deliver(const std::vector<TInstanceRecord>& records) {
    for (const TInstanceRecord& record : records) {
        if (record.message == WM_INSTANCE_RESTORE)
            emit RestoreRequested();
        else if (record.message == WM_INSTANCE_PARAMS)
            emit ParamsReceived(record.text);
    }
}
