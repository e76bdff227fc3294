// The languages the X11 backend reports from Qt's locale.
#include "Platform/X11/XdgResources.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tessarine {
namespace {

// LANG=C or POSIX (a minimal system) reached the catalog as "C", which no
// catalog language matches, so the whole interface fell back to Russian.
TEST(XdgResourcesTest, TheCLocaleReadsAsEnglishAndOtherLanguagesPassThrough) {
    const struct {
        QStringList uiLanguages;
        std::vector<std::string> expected;
    } cases[] = {
        {{"C"}, {"en"}},
        {{"POSIX"}, {"en"}},
        {{"de-DE", "de-Latn-DE", "de"}, {"de-DE", "de-Latn-DE", "de"}},
        {{"fa", "C"}, {"fa", "en"}},
        {{}, {}},
    };
    for (const auto& [uiLanguages, expected] : cases) {
        EXPECT_EQ(XdgResources::preferredLanguagesFrom(uiLanguages), expected)
            << uiLanguages.join(',').toStdString();
    }
}

}  // namespace
}  // namespace tessarine
