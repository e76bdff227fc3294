// The lock decides which start is the running instance; the socket only
// carries reopen requests, so a stale socket file can never keep a new
// instance from starting.
#include "TessarineApp/Delegate/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

namespace tessarine {

namespace {

const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
// The running instance's answer, written from its event loop: the kernel
// accepts a connection and buffers the request even while that loop is
// stuck, so only the answer shows that the reopen will happen.
const QByteArray kReopenAnswer = QByteArrayLiteral("ok\n");

}  // namespace

InstanceChannel::InstanceChannel(QString directory, QObject* parent)
    : QObject(parent),
      directory_(std::move(directory)),
      lock_(QDir(directory_).filePath(QStringLiteral("tessarine.lock"))) {
    // Only a dead owner makes the lock stale, never its age.
    lock_.setStaleLockTime(0);
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultDirectory() {
    // $XDG_RUNTIME_DIR, or a folder Qt makes for the user and checks to be
    // owned by the user and closed to others.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return runtime;
    }
    return QDir::home().filePath(QStringLiteral(".cache/tessarine"));
}

QString InstanceChannel::socketPath() const {
    return QDir(directory_).filePath(QStringLiteral("tessarine.sock"));
}

InstanceChannel::Role InstanceChannel::claim(std::chrono::milliseconds timeout) {
    QDir().mkpath(directory_);
    if (lock_.tryLock(0)) {
        // A socket file left by a crashed instance would make listen() fail.
        QLocalServer::removeServer(socketPath());
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
        // Without the socket later starts cannot reach us, but the lock still
        // keeps them from running a second capture.
        server_.listen(socketPath());
        return Role::primary;
    }

    // The running instance may hold the lock and not listen yet: retry
    // until the deadline.
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kReopenRequest);
            const auto remaining = [&] {
                return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 100));
            };
            bool answered = false;
            if (socket.waitForBytesWritten(remaining())) {
                while (socket.bytesAvailable() < kReopenAnswer.size() &&
                       socket.waitForReadyRead(remaining())) {
                }
                answered = socket.read(kReopenAnswer.size()) == kReopenAnswer;
            }
            socket.disconnectFromServer();
            if (answered) {
                return Role::secondary;
            }
        }
        QThread::msleep(50);
    }
    return Role::unreachable;
}

void InstanceChannel::acceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The request may arrive in one piece with the disconnection.
        auto readRequest = [this, socket] {
            if (socket->bytesAvailable() < kReopenRequest.size()) {
                return;
            }
            const QByteArray request = socket->read(kReopenRequest.size());
            if (request == kReopenRequest) {
                socket->write(kReopenAnswer);
            }
            // Waits until the answer is written.
            socket->disconnectFromServer();
            if (request == kReopenRequest) {
                emit reopenRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}

}  // namespace tessarine
