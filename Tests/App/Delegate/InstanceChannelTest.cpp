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

#include "Support/QtTestApplication.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

class InstanceChannelTest : public ::testing::Test {
  protected:
    InstanceChannelTest() { testing::qtTestApplication(); }
    QTemporaryDir folder;
};

TEST_F(InstanceChannelTest, SecondStartHandsAReopenToTheRunningInstance) {
    InstanceChannel running(folder.path());
    ASSERT_EQ(running.claim(), InstanceChannel::Role::primary);
    QSignalSpy reopens(&running, &InstanceChannel::reopenRequested);

    InstanceChannel second(folder.path());
    EXPECT_EQ(second.claim(1000ms), InstanceChannel::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.count() == 1; }, 2000));

    InstanceChannel third(folder.path());
    EXPECT_EQ(third.claim(1000ms), InstanceChannel::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopens.count() == 2; }, 2000));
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
    InstanceChannel later(folder.path());
    EXPECT_EQ(later.claim(1000ms), InstanceChannel::Role::secondary);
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
