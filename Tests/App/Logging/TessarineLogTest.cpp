// The application's loggers write composed lines under our bundle identifier,
// one category each, at the level asked for.
#include "TessarineApp/Logging/TessarineLog.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/SimDesktopFixture.h"
#include "TessarineCore/Rules/AppIdentity.h"

namespace tessarine {
namespace {

using TessarineLogTest = SimDesktopFixture;

TEST_F(TessarineLogTest, EachLoggerWritesItsCategoryAtEachLevel) {
    struct Case {
        const Logger& logger;
        const char* category;
    };
    const Case cases[] = {
        {TessarineLog::capture(), "capture"},
        {TessarineLog::apply(), "apply"},
        {TessarineLog::app(), "app"},
        {TessarineLog::space(), "space"},
    };
    for (const Case& c : cases) {
        // log writes at notice, info at info and error at error, each composing its arguments into
        // the message.
        c.logger.log("default %{public}s", {c.category});
        c.logger.info("Rebuilt %{public}ld window observers", {12});
        c.logger.error("Failed to delete profile %{public}lld: %{public}s",
                       {std::int64_t{7}, "database is locked"});
    }

    const auto& entries = desktop.log().entries();
    // Four loggers make three calls each, in case order, so logger i's lines sit at 3*i, 3*i+1 and
    // 3*i+2.
    ASSERT_EQ(entries.size(), 12u);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string category = cases[i].category;
        const OSLogEntry* line = &entries[3 * i];
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(line[j].subsystem, kAppBundleId);
            EXPECT_EQ(line[j].category, category);
        }
        EXPECT_EQ(line[0].message, "default " + category);
        EXPECT_EQ(line[0].level, static_cast<int>(OSLogEntryLevel::notice));
        EXPECT_EQ(line[1].message, "Rebuilt 12 window observers");
        EXPECT_EQ(line[1].level, static_cast<int>(OSLogEntryLevel::info));
        EXPECT_EQ(line[2].message, "Failed to delete profile 7: database is locked");
        EXPECT_EQ(line[2].level, static_cast<int>(OSLogEntryLevel::error));
    }
    // The log window reads these lines back by our subsystem.
    EXPECT_EQ(desktop.log().entriesSinceBoot(kAppBundleId).entries.size(), 12u);
}

// Each write goes to the platform installed when the write is made, not when the logger was first
// used: "first" lands on the fixture desktop and "second" on the other one.
TEST_F(TessarineLogTest, LinesGoToTheInstalledDesktop) {
    TessarineLog::app().log("first");
    SimDesktop other;
    Platform otherPlatform = other.platform();
    AppEnvironment::install(otherPlatform);
    TessarineLog::app().log("second");
    // Puts the fixture's platform back before `other` goes out of scope.
    AppEnvironment::install(platform);

    EXPECT_EQ(desktop.log().messages("app"), std::vector<std::string>{"first"});
    EXPECT_EQ(other.log().messages("app"), std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace tessarine
