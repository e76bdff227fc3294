/*
 * Checks that shouldCapture rejects only bundle identifiers that match an excluded entry exactly,
 * and that excludedBundleIds gives one shared set even when two threads reach it first at the same
 * time.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TessarineCore/Rules/AppIdentity.h"
#include "TessarineCore/Rules/CaptureFilter.h"

namespace tessarine {
namespace {

TEST(CaptureFilterTest, MembershipIsExactText) {
    struct Case {
        const char* bundleId;
        bool captured;
    };
    // Each near miss changes one detail of an excluded identifier, such as its case or a trailing
    // blank, and is still captured, so the lookup neither folds case nor trims.
    const Case cases[] = {
        {"com.apple.dock", false},
        {"com.apple.Dock", true},
        {"com.apple.dock ", true},
        {"com.apple.WindowManager", false},
        {"com.lwouis.alt-tab-macos", false},
        {kAppBundleId, false},
        // X11 classes of window-manager modules and panels.
        {"FvwmButtons", false},
        {"FvwmPager", false},
        {"Xfce4-panel", false},
        {"fvwmbuttons", true},
        {"XTerm", true},
        {"", true},
        {"org.mozilla.firefox", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureFilter::shouldCapture(c.bundleId), c.captured) << '"' << c.bundleId << '"';
    }
}

TEST(CaptureFilterTest, ConcurrentFirstUseSeesOneFullSet) {
    const BundleIdSet* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &CaptureFilter::excludedBundleIds(); });
    std::thread b([&] { seen[1] = &CaptureFilter::excludedBundleIds(); });
    a.join();
    b.join();
    // Both threads get the same address, so the set was built once; the size check catches a set
    // that was read before it was fully filled.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 51u);
}

}  // namespace
}  // namespace tessarine
