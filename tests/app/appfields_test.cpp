#include "app/core/appfields.h"

#include <gtest/gtest.h>

#include "settings/applink.h"

namespace {

using tovarin::AppData;
using tovarin::AppFields;

class AppFieldsTest : public ::testing::Test {
protected:
    void SetUp() override { AppData() = AppFields{}; }
    void TearDown() override
    {
        AppData() = AppFields{};
        tovarin::AppLink::SetTargetWindowIDReader({});
    }
};

TEST_F(AppFieldsTest, fieldsStartAtTheirDefaults)
{
    const AppFields fields;
    EXPECT_EQ(fields.myTimer1, nullptr);
    EXPECT_EQ(fields.myMainTimer1, nullptr);
    EXPECT_EQ(fields.targetWindowID, "");
    EXPECT_EQ(fields.finderWindowBounds, "");
    EXPECT_EQ(fields.finderSideBarWidth, "");
    EXPECT_EQ(fields.finderWindowPath, "");
    EXPECT_TRUE(fields.volumeList.empty());
    EXPECT_FALSE(fields.appQuitMode);
    EXPECT_FALSE(fields.serchPassFlg);
    EXPECT_FALSE(fields.preferenceMode);
    EXPECT_FALSE(fields.gFinderFrontFlg);
    EXPECT_EQ(fields.prefWinTop, 0);
    EXPECT_EQ(fields.setWindowBoundsMode, 0);
    EXPECT_EQ(fields.getFinderWindowPathAECount, 0);
    EXPECT_TRUE(fields.helperApp.IsNil());
}

TEST_F(AppFieldsTest, installedFieldsAreTheOnesReadAndTheSettingsSeeThem)
{
    tovarin::LinkAppFieldsToSettings();
    AppData().targetWindowID = "17";
    EXPECT_EQ(tovarin::AppLink::targetWindowID(), "17");

    AppFields own;
    own.targetWindowID = "42";
    tovarin::SetAppData(&own);
    EXPECT_EQ(&AppData(), &own);
    EXPECT_EQ(tovarin::AppLink::targetWindowID(), "42");

    // Back to the stand-in, which kept its own value.
    tovarin::SetAppData(nullptr);
    EXPECT_EQ(tovarin::AppLink::targetWindowID(), "17");
}

} // namespace
