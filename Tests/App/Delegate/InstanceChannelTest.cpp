// One running instance per user: a second start reaches the first with a
// reopen request; a dead owner's leftovers never block a new start.
#include "TessarineApp/Delegate/InstanceChannel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstring>
#include <future>
#include <string_view>
#include <vector>

#include "Support/QtTestApplication.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// A client as a stuck or hostile program makes one: connected, having sent
// `bytes`, never reading. -1 when it cannot connect. Needs one file
// descriptor and nothing else.
int connectClient(const QString& socketPath, std::string_view bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

class InstanceChannelTest : public ::testing::Test {
  protected:
    InstanceChannelTest() { testing::qtTestApplication(); }

    // A later start, run on a thread of its own as another process would,
    // while this thread's event loop serves the running instance.
    InstanceChannel::Role startAgain(std::chrono::milliseconds timeout = 1000ms) {
        auto role = std::async(std::launch::async, [&] {
            InstanceChannel later(folder.path());
            return later.claim(timeout);
        });
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return role.wait_for(0ms) == std::future_status::ready; }, 5000));
        return role.get();
    }

    // A client of the running instance, kept open until the test ends.
    int connectRaw(const InstanceChannel& running, std::string_view bytes = {}) {
        const int fd = connectClient(running.socketPath(), bytes);
        if (fd >= 0) {
            clients.push_back(fd);
        }
        return fd;
    }

    // Whether the running instance has closed the client's connection (end
    // of file, or a reset when it closed with the client's bytes unread).
    static bool closedByServer(int fd) {
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    ~InstanceChannelTest() override {
        for (const int fd : clients) {
            ::close(fd);
        }
    }

    QTemporaryDir folder;
    std::vector<int> clients;
};

TEST_F(InstanceChannelTest, SecondStartHandsAReopenToTheRunningInstance) {
    InstanceChannel running(folder.path());
    ASSERT_EQ(running.claim(), InstanceChannel::Role::primary);
    QSignalSpy reopens(&running, &InstanceChannel::reopenRequested);

    EXPECT_EQ(startAgain(), InstanceChannel::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.count() == 1; }, 2000));

    EXPECT_EQ(startAgain(), InstanceChannel::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.count() == 2; }, 2000));
}

TEST_F(InstanceChannelTest, ARunningInstanceThatIsStuckIsNotReportedAsReached) {
    // Regression: with the running instance stuck in start-up (its event
    // loop not running), the kernel still took the connection and the
    // request, and the second start reported success.
    InstanceChannel stuck(folder.path());
    ASSERT_EQ(stuck.claim(), InstanceChannel::Role::primary);
    auto role = std::async(std::launch::async, [&] {
        InstanceChannel later(folder.path());
        return later.claim(300ms);
    });
    // This thread, the running instance's, handles no event meanwhile.
    EXPECT_EQ(role.get(), InstanceChannel::Role::unreachable);
}

TEST_F(InstanceChannelTest, LeftoversOfAnEndedInstanceDoNotBlockANewStart) {
    {
        InstanceChannel ended(folder.path());
        ASSERT_EQ(ended.claim(), InstanceChannel::Role::primary);
    }
    // A socket file as a crashed instance would leave it.
    QFile leftover(QDir(folder.path()).filePath("tessarine.sock"));
    if (!leftover.exists()) {
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
    }
    InstanceChannel next(folder.path());
    EXPECT_EQ(next.claim(), InstanceChannel::Role::primary);
    QSignalSpy reopens(&next, &InstanceChannel::reopenRequested);
    EXPECT_EQ(startAgain(), InstanceChannel::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.count() == 1; }, 2000));
}

// Regression: connections that never sent their request were kept for good;
// about a thousand of them used up the process's file descriptors.
TEST_F(InstanceChannelTest, IdleAndHalfSentConnectionsAreClosedWhileLaterStartsAreAnswered) {
    InstanceChannel running(folder.path());
    ASSERT_EQ(running.claim(), InstanceChannel::Role::primary);
    QSignalSpy reopens(&running, &InstanceChannel::reopenRequested);
    const int idle = connectRaw(running);
    const int halfSent = connectRaw(running, "reop");
    ASSERT_GE(idle, 0);
    ASSERT_GE(halfSent, 0);

    EXPECT_EQ(startAgain(), InstanceChannel::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedByServer(idle) && closedByServer(halfSent); },
                                static_cast<int>(10 * InstanceChannel::kRequestTimeout.count())));
    EXPECT_EQ(reopens.count(), 1);
}

TEST_F(InstanceChannelTest, OpenConnectionsAreBoundedByClosingTheOldest) {
    // No connection runs out of time here: only the bound closes any.
    InstanceChannel running(folder.path(), nullptr, std::chrono::hours(1));
    ASSERT_EQ(running.claim(), InstanceChannel::Role::primary);
    constexpr int kMax = InstanceChannel::kMaxConnections;
    std::vector<int> flood;
    for (int i = 0; i < 3 * kMax; ++i) {
        flood.push_back(connectRaw(running));
        ASSERT_GE(flood.back(), 0);
    }
    const auto oldestClosed = [&] {
        for (int i = 0; i < 2 * kMax; ++i) {
            if (!closedByServer(flood[i])) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(oldestClosed, 10000));
    for (int i = 2 * kMax; i < 3 * kMax; ++i) {
        EXPECT_FALSE(closedByServer(flood[i])) << i;
    }
    EXPECT_EQ(startAgain(), InstanceChannel::Role::secondary);
}

// Regression: once an accept failed for want of file descriptors the server
// stopped listening, and every later start said the instance did not answer
// until it was restarted.
TEST_F(InstanceChannelTest, TheRunningInstanceListensAgainAfterRunningOutOfDescriptors) {
    InstanceChannel running(folder.path());
    ASSERT_EQ(running.claim(), InstanceChannel::Role::primary);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        fillers.push_back(fd);
    }
    ASSERT_FALSE(fillers.empty());
    // One descriptor for the client; none is left for the server to accept it.
    ::close(fillers.back());
    fillers.pop_back();
    const int client = connectClient(running.socketPath(), {});
    // Qt closes the server and removes its socket file; listening again
    // fails while no descriptor is free.
    const bool stopped =
        QTest::qWaitFor([&] { return !QFileInfo::exists(running.socketPath()); }, 10000);
    for (const int fd : fillers) {
        ::close(fd);
    }
    ASSERT_GE(client, 0);
    clients.push_back(client);
    ASSERT_TRUE(stopped);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(startAgain(5 * InstanceChannel::kListenCheckInterval),
              InstanceChannel::Role::secondary);
}

// Counts the timer events the application delivers, to any object, while it lives.
class TimerEvents : public QObject {
  public:
    TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }
};

// Regression: the running instance looked every second whether its server
// still listened, waking an idle process for nothing. Nothing wakes it while
// it listens; its socket file going (Qt removes it when it closes the
// server, and so may a cleaner of the runtime folder) makes it listen again.
TEST_F(InstanceChannelTest,
       TheRunningInstanceSleepsWhileItListensAndListensAgainOnceItsSocketGoes) {
    InstanceChannel running(folder.path());
    ASSERT_EQ(running.claim(), InstanceChannel::Role::primary);
    {
        TimerEvents timers;
        QTest::qWait(static_cast<int>(2.5 * InstanceChannel::kListenCheckInterval.count()));
        EXPECT_EQ(timers.count, 0);
    }
    ASSERT_TRUE(QFile::remove(running.socketPath()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(running.socketPath()); }, 5000));
    EXPECT_EQ(startAgain(), InstanceChannel::Role::secondary);
}

TEST_F(InstanceChannelTest, LockHeldWithoutAnAnsweringInstanceIsUnreachable) {
    QLockFile held(QDir(folder.path()).filePath("tessarine.lock"));
    ASSERT_TRUE(held.tryLock(0));
    InstanceChannel start(folder.path());
    EXPECT_EQ(start.claim(200ms), InstanceChannel::Role::unreachable);
}

}  // namespace
}  // namespace tessarine
