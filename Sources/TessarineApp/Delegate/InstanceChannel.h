// Keeps one running instance per user: the first start holds a lock file and
// listens on a local socket; a later start hands the running instance a
// reopen request over that socket and exits, so that two instances never
// capture into one profile store.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>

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

    // `directory` holds the lock and the socket; it must be private to the
    // user (see defaultDirectory()).
    explicit InstanceChannel(QString directory, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR, or the private folder Qt
    // makes in its place).
    static QString defaultDirectory();

    // Becomes the running instance, or hands a reopen to the one that runs,
    // waiting at most `timeout` for its event loop to answer. Call once; any
    // thread that owns this object (a secondary needs no event loop).
    Role claim(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    QString socketPath() const;

  signals:
    // A later start asked this instance to reopen.
    void reopenRequested();

  private:
    void acceptConnections();

    QString directory_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace tessarine
