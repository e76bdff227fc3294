// The lock decides which start is the running instance; the socket only
// carries reopen requests, so a stale socket file can never keep a new
// instance from starting.
#include "TessarineApp/Delegate/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

#include "TessarineApp/Logging/TessarineLog.h"

namespace tessarine {

namespace {

const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
// The running instance's answer, written from its event loop: the kernel
// accepts a connection and buffers the request even while that loop is
// stuck, so only the answer shows that the reopen will happen.
const QByteArray kReopenAnswer = QByteArrayLiteral("ok\n");

}  // namespace

InstanceChannel::InstanceChannel(QString directory, QObject* parent,
                                 std::chrono::milliseconds requestTimeout)
    : QObject(parent),
      directory_(std::move(directory)),
      requestTimeout_(requestTimeout),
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
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
        // Qt closes the server for good when an accept fails (no file
        // descriptor left) and says nothing, but it removes the socket file:
        // the file's going wakes us, and nothing does while all is well.
        connect(&socketWatch_, &QFileSystemWatcher::fileChanged, this,
                &InstanceChannel::keepListening);
        listenRetry_.setSingleShot(true);
        listenRetry_.setInterval(kListenCheckInterval);
        connect(&listenRetry_, &QTimer::timeout, this, &InstanceChannel::keepListening);
        listen();
        watchSocket();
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

void InstanceChannel::listen() {
    // We hold the lock, so a socket file there is a leftover (of a crashed
    // instance, or of our own server that stopped) and would make listen()
    // fail. Without the socket later starts cannot reach us, but the lock
    // still keeps them from running a second capture.
    QLocalServer::removeServer(socketPath());
    server_.listen(socketPath());
}

void InstanceChannel::keepListening() {
    // A server whose socket file went is listening where no start can reach it.
    if (!server_.isListening() || !QFileInfo::exists(socketPath())) {
        TessarineLog::app().error("The instance socket stopped listening - listening again");
        server_.close();
        listen();
    }
    watchSocket();
}

void InstanceChannel::watchSocket() {
    const QString path = socketPath();
    if (server_.isListening() && !socketWatch_.files().contains(path)) {
        socketWatch_.addPath(path);
    }
    // Listening again fails while no descriptor is free, and without a watch
    // (no inotify instance or watch left) only looking tells: both are tried
    // again after a while.
    if (!server_.isListening() || !socketWatch_.files().contains(path)) {
        listenRetry_.start();
    }
}

void InstanceChannel::acceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Each connection holds a file descriptor: idle or half-sent ones
        // must not pile up until the process has none left.
        std::erase_if(connections_, [](const QPointer<QLocalSocket>& open) { return !open; });
        if (static_cast<int>(connections_.size()) >= kMaxConnections) {
            QLocalSocket* oldest = connections_.front();
            connections_.pop_front();
            oldest->abort();
            oldest->deleteLater();
        }
        connections_.emplace_back(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The request may arrive in one piece with the disconnection. True
        // once the connection is done with.
        auto readRequest = [this, socket] {
            if (socket->bytesAvailable() < kReopenRequest.size()) {
                return false;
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
            return true;
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        QTimer::singleShot(requestTimeout_, socket, [socket, readRequest] {
            // What has arrived counts even when the event loop was busy past
            // the deadline and has not read it yet.
            socket->waitForReadyRead(0);
            if (socket->state() == QLocalSocket::ConnectedState && !readRequest()) {
                socket->abort();
                socket->deleteLater();
            }
        });
        readRequest();
    }
}

}  // namespace tessarine
