// Keeps one running instance per user: the first start holds a lock file and
// listens on a local socket; a later start hands the running instance a
// reopen request over that socket and exits, so that two instances never
// capture into one profile store.
#pragma once

#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>

namespace tessarine {

// Main thread only. The primary keeps its lock and socket for the life of
// this object (in the application: the process).
class InstanceChannel final : public QObject {
    Q_OBJECT

  public:
    enum class Role {
        // This is the running instance; reopenRequested() reports later starts.
        primary,
        // Another instance runs and has answered a reopen request: exit now.
        secondary,
        // Another instance holds the lock but did not answer in time (it
        // may be stuck): the request cannot be said to have arrived.
        unreachable,
    };

    static constexpr std::chrono::milliseconds kRequestTimeout{1000};
    static constexpr int kMaxConnections = 16;
    static constexpr std::chrono::milliseconds kListenCheckInterval{1000};

    // `directory` holds the lock and the socket; it must be private to the
    // user (see defaultDirectory()). `requestTimeout`: see claim().
    explicit InstanceChannel(QString directory, QObject* parent = nullptr,
                             std::chrono::milliseconds requestTimeout = kRequestTimeout);
    ~InstanceChannel() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR, or the private folder Qt
    // makes in its place).
    static QString defaultDirectory();

    // Becomes the running instance, or hands a reopen to the one that runs,
    // waiting at most `timeout` for its event loop to answer. Call once; any
    // thread that owns this object (a secondary needs no event loop).
    //
    // The running instance closes a connection that has not sent its request
    // within the request timeout, keeps at most `kMaxConnections` open (a new
    // one closes the oldest), and listens again when its server stopped (Qt
    // closes it when accepting fails, as when the process runs out of file
    // descriptors): as soon as the socket file goes, and then every
    // `kListenCheckInterval` while listening fails. While it listens nothing
    // wakes it.
    Role claim(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    QString socketPath() const;

  signals:
    // A later start asked this instance to reopen.
    void reopenRequested();

  private:
    void listen();
    // Listens again when the server stopped, and watches its socket file.
    void keepListening();
    void watchSocket();
    void acceptConnections();

    QString directory_;
    const std::chrono::milliseconds requestTimeout_;
    QLockFile lock_;
    QLocalServer server_;
    QFileSystemWatcher socketWatch_;
    QTimer listenRetry_;
    // The open connections, oldest first.
    std::deque<QPointer<QLocalSocket>> connections_;
};

}  // namespace tessarine
