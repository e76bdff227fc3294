// AppCatalog: names and icons from the desktop entries of the test program's
// XDG folders (see SettingsTestEnvironment), the identifier and the generic
// icon for an unknown application or an unsafe icon name, and icons cached.
#include "TessarineApp/Catalog/AppCatalog.h"

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"

namespace tessarine {
namespace {

using AppCatalogTest = SettingsFixture;

TEST_F(AppCatalogTest, KnownApplicationsByClassOrIdAndUnknownOnesByIdentifier) {
    EXPECT_EQ(AppCatalog::displayName("ExampleEditor"), QStringLiteral("Editor"));
    EXPECT_EQ(AppCatalog::displayName("XTerm"), QStringLiteral("XTerm"));
    EXPECT_EQ(AppCatalog::displayName("org.unknown.Thing"), QStringLiteral("org.unknown.Thing"));
}

TEST_F(AppCatalogTest, IconsAreSixteenPointsAndCachedGenericForUnknown) {
    const QPixmap unknown = AppCatalog::icon("org.unknown.IconA");
    const QPixmap otherUnknown = AppCatalog::icon("org.unknown.IconB");
    // The editor's entry names a missing file: it gets the generic icon too.
    const QPixmap brokenIcon = AppCatalog::icon("ExampleEditor");
    for (const QPixmap& image : {unknown, otherUnknown, brokenIcon}) {
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(16, 16));
    }
    EXPECT_EQ(unknown.toImage(), otherUnknown.toImage());
    EXPECT_EQ(brokenIcon.toImage(), unknown.toImage());
    EXPECT_EQ(AppCatalog::icon("org.unknown.IconA").cacheKey(), unknown.cacheKey());
}

TEST_F(AppCatalogTest, IconNamesResolveOnlyInsideTheIconFolders) {
    const QImage red = AppCatalog::icon("org.example.Red").toImage();
    EXPECT_EQ(red.pixelColor(8, 8), QColor(Qt::red));
    // A name that climbs out of the icon folders gets the generic icon.
    EXPECT_EQ(AppCatalog::icon("org.example.Sneaky").toImage(),
              AppCatalog::icon("org.unknown.IconA").toImage());
}

}  // namespace
}  // namespace tessarine
