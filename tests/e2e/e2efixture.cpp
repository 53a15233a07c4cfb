#include "e2efixture.h"

#include <csignal>
#include <filesystem>
#include <list>

#include "finder/finderae.h"

namespace e2etest {
namespace {

constexpr const char* SCREEN = "1280x800x24";
constexpr int STOP_TIMEOUT_MS = 10000;

} // namespace

SocketFolder::SocketFolder()
{
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

bool standinAnswers(int timeoutMs)
{
    return rt::testing::RunEventsUntil([] { return !finder::FinderAE::GetFinderWindowBoundsAE().empty(); },
                                       timeoutMs);
}

void stopProgram(rt::Process& process)
{
    if (!process.IsRunning())
        return;
    (void)process.Signal(SIGTERM);
    if (!process.Wait(STOP_TIMEOUT_MS).ok())
        (void)process.Signal(SIGKILL);
}

XDisplay::~XDisplay()
{
    close();
}

bool XDisplay::start(int firstDisplay)
{
    return m_server.start(firstDisplay, SCREEN);
}

bool XDisplay::connect(int timeoutMs)
{
    if (!m_server.waitUntilReady(timeoutMs))
        return false;
    xcb_connection_t* c = xcb_connect(name().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    return true;
}

void XDisplay::close()
{
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    m_server.stop();
}

rt::Result<void> XDisplay::startProgram(rt::Process& process, const std::vector<std::string>& arguments,
                                        const Environment& environment) const
{
    // The child takes the environment at its start; ours is put back after.
    std::list<rt::testing::ScopedEnv> set;
    set.emplace_back("DISPLAY", name());
    set.emplace_back("QT_QPA_PLATFORM", "xcb");
    for (const auto& [variable, value] : environment)
        set.emplace_back(variable, value);
    return process.Start(arguments);
}

} // namespace e2etest
