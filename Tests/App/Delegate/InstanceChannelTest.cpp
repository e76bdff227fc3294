// One running instance per user: a second start reaches the first with a
// reopen request; a dead owner's leftovers never block a new start.
#include "TessarineApp/Delegate/InstanceChannel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>

#include "Support/QtTestApplication.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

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

    QTemporaryDir folder;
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

TEST_F(InstanceChannelTest, LockHeldWithoutAnAnsweringInstanceIsUnreachable) {
    QLockFile held(QDir(folder.path()).filePath("tessarine.lock"));
    ASSERT_TRUE(held.tryLock(0));
    InstanceChannel start(folder.path());
    EXPECT_EQ(start.claim(200ms), InstanceChannel::Role::unreachable);
}

}  // namespace
}  // namespace tessarine
