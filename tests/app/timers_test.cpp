// The application's two timers as start-up leaves them: both due at 500 ms,
// the slow one, which decides whether tracking may run, ticking first.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appfixture.h"

namespace apptest {
namespace {

using tovarin::AppData;

class TimersTest : public AppFixture {
protected:
    // The file manager's questions in the service log.
    std::vector<std::string> fileManagerQuestions() const
    {
        std::vector<std::string> found;
        for (const std::string& text : service.LogTexts()) {
            if (text.rfind("MACS", 0) == 0)
                found.push_back(text);
        }
        return found;
    }
};

TEST_F(TimersTest, WithAnotherProgramInFrontTheFirstTicksTrackNothing)
{
    // Were the fast timer started first, its tick at 500 ms would run a
    // tracking pass before the slow tick due at the same time stops it.
    model.Focus().SetHolder(standin::FocusHolder::OtherProgram);
    Start();
    clock.advanceMs(499);
    EXPECT_TRUE(AppData().gFinderFrontFlg);
    EXPECT_EQ(AppData().myTimer1->index, 0);
    clock.advanceMs(1);
    EXPECT_FALSE(AppData().gFinderFrontFlg);
    EXPECT_EQ(AppData().myTimer1->index, 1) << "the fast timer ticked at 500 ms too";
    EXPECT_EQ(window().calls, std::vector<std::string>{"Hide"});
    EXPECT_TRUE(fileManagerQuestions().empty()) << ::testing::PrintToString(fileManagerQuestions());
}

TEST_F(TimersTest, WithTheFileManagerInFrontTheFirstFastTickTracksAfterTheSlowOne)
{
    Start();
    clock.advanceMs(500);
    EXPECT_TRUE(AppData().gFinderFrontFlg);
    EXPECT_EQ(AppData().myTimer1->index, 1);
    // Tick 0: the front window's id asked, the target taken; no docking pass.
    EXPECT_FALSE(fileManagerQuestions().empty());
    EXPECT_EQ(AppData().targetWindowID, std::to_string(frontId));
    EXPECT_EQ(window().count("Hide"), 0);
}

} // namespace
} // namespace apptest
