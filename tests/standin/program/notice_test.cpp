// The stand-in program tells Tovarin of a change of its front window, that
// window's folder or bounds at once: a change notice over a real socket,
// posted once per pass that brings the windows in line with the model.

#include "standin/standinprogram.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "rt/ae/appleeventserver.h"
#include "rt/ae/changenotice.h"
#include "rt/files/volumes.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

using standin::Model;

struct NoticeCase {
    const char* name;
    std::function<void(Model& model, int frontId)> change;
    bool told;
    friend void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }
};

class StandinNoticeTest : public ::testing::TestWithParam<NoticeCase> {
protected:
    void SetUp() override
    {
        root.mkdir("Users/me/Docs");
        rt::SetVolumeTable({{"Disk", root.path().string()}});
        rt::SetAppleEventSocketFolder(sockets.path().string());
        ASSERT_TRUE(tovarin.Listen());
        ASSERT_TRUE(program->OpenWindows({}));
        rt::testing::ProcessEvents(3);
    }
    void TearDown() override
    {
        program.reset();
        rt::testing::ProcessEvents(2);
        tovarin.Close();
        rt::SetAppleEventSocketFolder("");
        rt::ResetVolumeTable();
    }

    // Waits until `count` notices came in all, then lets a few more passes
    // run so that one too many would be seen.
    int noticesAfterWaitingFor(int count)
    {
        (void)rt::testing::RunEventsUntil([&] { return notices >= count; }, 5000);
        rt::testing::ProcessEvents(5);
        return notices;
    }

    int frontId() const { return program->model().FrontWindow()->id; }

    rt::testing::TempDir root;
    rt::testing::TempDir sockets;
    rt::testing::ScopedEnv home{"HOME", (root.path() / "Users/me").string()};
    int notices = 0;
    // Tovarin's end: it counts the notices.
    rt::AppleEventServer tovarin{rt::CHANGE_NOTICE_TARGET,
                                 [this](const rt::AppleEvent& event) -> std::optional<rt::AppleEventReply> {
                                     notices += rt::IsChangeNotice(event) ? 1 : 0;
                                     return rt::AppleEventReply{};
                                 }};
    std::unique_ptr<standin::StandinProgram> program = std::make_unique<standin::StandinProgram>();
};

TEST_P(StandinNoticeTest, ChangeOfTheFrontWindowIsToldOnce)
{
    const NoticeCase& c = GetParam();
    notices = 0;
    c.change(program->model(), frontId());
    rt::testing::ProcessEvents(2);
    // A change that is told comes as one notice; one that is not adds
    // nothing to the notice of the change made after it, in a pass of its own.
    program->model().ShowFolder(0, "Disk:Users:", standin::VIEW_MODE_DEFAULT);
    const int expected = c.told ? 2 : 1;
    EXPECT_EQ(noticesAfterWaitingFor(expected), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StandinNoticeTest,
    ::testing::Values(
        NoticeCase{"folderShown",
                   [](Model& m, int id) { m.ShowFolder(id, "Disk:Users:me:Docs:", standin::VIEW_MODE_DEFAULT); },
                   true},
        NoticeCase{"boundsChanged",
                   [](Model& m, int id) {
                       m.SetWindowBounds(id, {10, 20, 610, 420});
                   },
                   true},
        NoticeCase{"newWindowInFront",
                   [](Model& m, int) { m.OpenNewWindow("Disk:Users:me:Docs:", standin::VIEW_MODE_DEFAULT); }, true},
        NoticeCase{"windowClosed", [](Model& m, int id) { m.CloseWindow(id); }, true},
        // Several changes in one pass: one notice.
        NoticeCase{"movedAndShownInOnePass",
                   [](Model& m, int id) {
                       m.SetWindowBounds(id, {10, 20, 610, 420});
                       m.SetSidebarWidth(id, 120);
                       m.ShowFolder(id, "Disk:Users:me:Docs:", standin::VIEW_MODE_DEFAULT);
                   },
                   true},
        // Tovarin sending the bounds it docked to: nothing changes.
        NoticeCase{"sameBoundsAgain",
                   [](Model& m, int id) {
                       const standin::Bounds now = m.FindWindow(id)->bounds;
                       m.SetWindowBounds(id, now);
                       m.SetSidebarWidth(id, m.FindWindow(id)->sidebarWidth);
                   },
                   false},
        NoticeCase{"activated", [](Model& m, int) { m.Activate(); }, false},
        NoticeCase{"selectionOnly", [](Model& m, int) { m.SetSelection({"Disk:Users:me:Docs:"}); }, false},
        NoticeCase{"versionOnly", [](Model& m, int) { m.SetVersion("10.4"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
