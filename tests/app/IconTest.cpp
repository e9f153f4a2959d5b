// The window's icon is built into the program: it is there without an
// installed icon theme, at the menu size of 48 pixels.
#include <gtest/gtest.h>

#include "data/OrbIcon.h"
#include "tests/ui/UiTestSupport.h"  // the program's one application

TEST(ApplicationIcon, IsBuiltIn) {
    const QIcon icon = orb::ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(48, 48).size(), QSize(48, 48));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
}
