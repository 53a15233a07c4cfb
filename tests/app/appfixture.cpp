#include "appfixture.h"

#include "app/core/workers.h"
#include "rt/text/strings.h"

namespace apptest {

void FakeCompanion::SetWindowBounds()
{
    calls.push_back("SetWindowBounds " + tovarin::AppData().finderWindowBounds + " "
                    + tovarin::AppData().finderSideBarWidth);
    // The call is recorded before the throw, so a test still sees that docking was tried.
    if (failDocking)
        throw rt::RuntimeException("docking failed");
    const std::vector<std::string> edges = rt::Split(tovarin::AppData().finderWindowBounds, ",");
    // The stored bounds read "left,top,right,bottom": "100,60,900,600" gives left 100 and top 60
    // plus TopLine. at() throws if fewer than two edges are stored.
    left = static_cast<int>(rt::Val(edges.at(0)));
    top = static_cast<int>(rt::Val(edges.at(1))) + tovarin::preference::TopLine;
    tovarin::AppData().myWinTopVal = top;
    tovarin::AppData().myWinLeftVal = left;
    if (duringDockingEvents) {
        // The hook is moved out and cleared before it runs, so a docking started from inside the
        // events does not run them a second time.
        const std::function<void()> events = std::move(duringDockingEvents);
        duringDockingEvents = nullptr;
        events();
    }
}

std::vector<std::string> FakeCompanion::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        // rfind from position 0 matches only at the start, which makes this a prefix test.
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    }
    return found;
}

int FakeCompanion::count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void AppFixture::SetUp()
{
    tovarin::preference::resetToStartValues();
    finder::FinderAE::finderFrontWindowId.clear();
    fs::create_directories(volumes.path() / "Disk/Users/me/Docs");
    rt::SetVolumeTable({{"Disk", (volumes.path() / "Disk").string()}});
    finder::RegisterTovarinScripts();
    m_installation = service.InstallInProcess();
    frontId = addFolderWindow("Disk:Users:me:", FRONT_BOUNDS, FRONT_SIDEBAR);
    auto window = std::make_unique<FakeCompanion>();
    m_window = window.get();
    m_core = std::make_unique<tovarin::AppCore>(std::move(window));
}

void AppFixture::TearDown()
{
    m_core.reset();
    m_installation.reset();
    rt::ResetVolumeTable();
    rt::ScriptRunner::Clear();
    finder::FinderAE::finderFrontWindowId.clear();
    tovarin::preference::resetToStartValues();
    rt::testing::App().unhandled.clear();
}

void AppFixture::Start()
{
    m_core->Event_Open();
    forgetHistory();
}

int AppFixture::fastTick()
{
    // The index is read before the clock moves, so it is the index of the tick the step runs.
    const int index = tovarin::AppData().myTimer1->index;
    clock.advanceMs(fastTimer().Period());
    return index;
}

void AppFixture::fastTicksUntilIndex(int index)
{
    while (tovarin::AppData().myTimer1->index != index)
        fastTick();
}

int AppFixture::addFolderWindow(const std::string& folder, standin::Bounds bounds, int sidebar)
{
    standin::Window w;
    w.bounds = bounds;
    w.sidebarWidth = sidebar;
    const int id = model.AddWindow(w);
    model.ShowFolder(id, folder, standin::VIEW_MODE_DEFAULT);
    return id;
}

int AppFixture::asked(const std::string& property) const
{
    // Counts get-data entries ("MACS core/getd ...") whose text holds "----=<property> of ", one
    // for each time the property was asked.
    const std::string pattern = "----=" + property + " of ";
    int n = 0;
    for (const std::string& text : service.LogTexts()) {
        if (text.rfind("MACS core/getd", 0) == 0 && text.find(pattern) != std::string::npos)
            ++n;
    }
    return n;
}

void AppFixture::forgetHistory()
{
    service.ClearLog();
    m_window->calls.clear();
}

std::string AppFixture::folderPath(const std::string& relative) const
{
    return "Disk:" + relative;
}

} // namespace apptest
