#pragma once

// The fixture of TovarinHelper's tests: the two file systems' folders, "Disk"
// playing volume 0 and "Shm" the volume "Shm"; a private runtime folder (XDG_RUNTIME_DIR) holding the
// hand-off folder and the socket; a listener that plays Tovarin's end of the
// socket; and a host that records the run's quits.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/common/handoff.h"
#include "app/common/order.h"
#include "finder/shared/sharedscripts.h"
#include "helper/appcore.h"
#include "helper/myipcsocket.h"
#include "listener.h"
#include "rt/core/clock.h"
#include "rt/files/volumes.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/foldertree.h"
#include "rt/testing/testing.h"
#include "rt/ui/resourcefork.h"

namespace helpertest {

namespace fs = std::filesystem;

// Makes the built bundle's resources the test program's own, so that the
// progress window finds its pictures.
class ScopedHelperResources {
public:
    ScopedHelperResources() { rt::SetAppResourceFolder(HELPER_RESOURCES); }
    ~ScopedHelperResources() { rt::SetAppResourceFolder({}); }
    ScopedHelperResources(const ScopedHelperResources&) = delete;
    ScopedHelperResources& operator=(const ScopedHelperResources&) = delete;
};

// The program around the run: DoEvents handles the pending events (a few
// passes, so that an answer of the in-process listener arrives within one
// call, as it would from another process); Quit is recorded.
class TestHost final : public helper::Host {
public:
    std::vector<int> quits;
    int doEvents = 0;
    std::function<void()> onDoEvents;
    std::function<void()> onOrdersDone;

    void DoEvents() override
    {
        ++doEvents;
        if (onDoEvents)
            onDoEvents();
        rt::testing::ProcessEvents(4);
    }
    void Quit(int exitCode) override { quits.push_back(exitCode); }
    void OrdersDone() override
    {
        if (onOrdersDone)
            onOrdersDone();
    }
    bool IsQuitting() const override { return !quits.empty(); }
};

// The clock of the run in these tests: every reading moves it on by `step`
// microseconds, so time passes with the run's own work, alike on any
// machine. By default a step is a whole polling interval, so every point
// where the run asks for events handles them; a test that looks at how the
// passes are spaced takes a smaller step.
class StepClock final : public rt::Clock {
public:
    std::int64_t step = std::int64_t{helper::AppCore::POLL_INTERVAL_MS} * 1000;

    std::int64_t MonotonicMicroseconds() const override { return m_micros += step; }
    double WallSeconds() const override
    {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

private:
    mutable std::int64_t m_micros = 1'000'000;
};

using rt::testing::ScopedEnv;
using rt::testing::ScratchFileSystem;

class HelperFixture : public rt::testing::TwoFileSystems {
protected:
    void SetUp() override
    {
        finder::RegisterHelperScripts();
        rt::SetVolumeTable({{"Disk", disk()}, {"Shm", shm()}});
        fs::create_directories(handOff());
        rt::SetClock(&m_clock);
    }
    void TearDown() override
    {
        rt::SetClock(nullptr);
        rt::ResetVolumeTable();
    }

    std::string handOff() const { return (m_run.path() / shared::HAND_OFF_FOLDER_NAME).string(); }
    std::string socketPath() const { return (m_run.path() / shared::SOCKET_NAME).string(); }

    static std::string read(const std::string& path) { return rt::testing::readFile(path); }

    // Writes an order file into the hand-off folder.
    void writeOrder(const shared::Order& order, const std::string& name = "_sidebar_order_2008111214304")
    {
        write(handOff() + "/" + name, shared::MakeOrderText(order) + "\n");
    }
    static shared::Order order(int mode, std::vector<std::string> list, const std::string& toPath,
                               const std::string& source = {}, int policy = 0, const std::string& dialog = "NO")
    {
        shared::Order o;
        o.ownProgressWindow = dialog == "YES";
        o.Mode = shared::OperationOf(mode);
        o.SelectedFileListsPath = source;
        o.ToPath = toPath;
        o.FileCopyExecType = shared::ClashPolicyOf(policy);
        o.List = std::move(list);
        return o;
    }

    // The items below a folder (rt::testing::treeLines), the volume folders
    // in link targets shown as <Disk> and <Shm>.
    std::vector<std::string> tree(const std::string& folder) const
    {
        return rt::testing::treeLines(folder, {{"<Disk>", disk()}, {"<Shm>", shm()}});
    }

    // Starts Tovarin's listener.
    void listen()
    {
        m_listener.SetPath(socketPath());
        m_listener.Listen();
    }

    // After the listener has seen `message`, it sends "cancel" at the
    // helper's next handling of events: inside the work that follows the
    // report (a copy's first pause, say), not inside the report itself.
    void cancelAfter(const std::string& message)
    {
        m_listener.onMessage = [this, message](Listener&, const std::string& seen) {
            if (seen == message)
                m_cancelArmed = true;
        };
        m_host.onDoEvents = [this] {
            if (m_cancelArmed) {
                m_cancelArmed = false;
                m_listener.send("cancel");
            }
        };
    }

    // One run of TovarinHelper in this process, to its end; then the
    // listener takes in what is left on the socket. Tovarin listens unless
    // `withListener` is false.
    void runHelper(bool withListener = true)
    {
        m_listener.messages.clear();
        m_listener.reasons.clear();
        m_listener.errors = 0;
        m_listener.connected = false;
        m_host.quits.clear();
        if (withListener)
            listen();
        helper::AppCore core(m_host);
        m_core = &core;
        if (!m_journalFolder.empty())
            core.OpenJournal(m_journalFolder, {});
        core.Event_Open();
        m_windowShown = core.HasProgressWindow();
        m_core = nullptr;
        if (core.myIPCSocket1 && core.myIPCSocket1->IsConnected()) {
            core.myIPCSocket1.reset();
            rt::testing::RunEventsUntil([this] { return m_listener.errors > 0; });
        }
    }

    std::vector<std::string> messages() const { return m_listener.messages; }

    ScopedHelperResources m_resources;
    rt::testing::TempDir m_run;
    ScopedEnv m_runtimeDir{"XDG_RUNTIME_DIR", m_run.path().string()};
    Listener m_listener;
    TestHost m_host;
    StepClock m_clock;
    helper::AppCore* m_core = nullptr; // the running core, during runHelper
    std::string m_journalFolder;       // where runHelper's run keeps its journal; "" none
    bool m_windowShown = false;
    bool m_cancelArmed = false;
};

} // namespace helpertest
