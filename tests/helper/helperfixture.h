#pragma once

// The fixture of TovarinHelper's tests: a temp folder whose subfolder "Disk"
// plays volume 0 and a folder on /dev/shm (another file system) that plays
// the volume "Shm"; a private runtime folder (XDG_RUNTIME_DIR) holding the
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

class HelperFixture : public testing::Test {
protected:
    void SetUp() override
    {
        finder::RegisterHelperScripts();
        m_tmp.mkdir("Disk");
        fs::create_directories(m_shm.path() / "Shm");
        rt::SetVolumeTable({{"Disk", disk()}, {"Shm", shm()}});
        fs::create_directories(handOff());
        rt::SetClock(&m_clock);
    }
    void TearDown() override
    {
        rt::SetClock(nullptr);
        rt::ResetVolumeTable();
    }

    // POSIX paths inside the volumes.
    std::string disk(const std::string& relative = {}) const { return join(m_tmp.path() / "Disk", relative); }
    std::string shm(const std::string& relative = {}) const { return join(m_shm.path() / "Shm", relative); }
    std::string handOff() const { return (m_run.path() / shared::HAND_OFF_FOLDER_NAME).string(); }
    std::string socketPath() const { return (m_run.path() / shared::SOCKET_NAME).string(); }

    // Writes a file (and its folders) inside a volume folder.
    static void write(const std::string& path, const std::string& content = {})
    {
        rt::testing::writeFile(path, content);
    }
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
        o.Dialog = dialog;
        o.Mode = mode;
        o.SelectedFileListsPath = source;
        o.ToPath = toPath;
        o.FileCopyExecType = policy;
        o.List = std::move(list);
        return o;
    }

    // The items below a folder, sorted: "name" = content for a file,
    // "name/" for a folder, "name->target" for a link (the volume folders
    // shown as <Disk> and <Shm>). Hidden items are listed too, so a
    // temporary item left behind shows.
    std::vector<std::string> tree(const std::string& folder) const
    {
        std::vector<std::string> items;
        if (!fs::exists(folder))
            return items;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string relative = it->path().lexically_relative(folder).string();
            if (it->is_symlink()) {
                std::string target = fs::read_symlink(it->path()).string();
                for (const auto& [name, root] : {std::pair{"<Disk>", disk()}, std::pair{"<Shm>", shm()}})
                    if (target.rfind(root, 0) == 0)
                        target = name + target.substr(root.size());
                items.push_back(relative + "->" + target);
            } else if (it->is_directory()) {
                items.push_back(relative + "/");
            } else {
                // Large files show their size only.
                const std::string content = read(it->path().string());
                items.push_back(relative + "="
                                + (content.size() > 64 ? std::to_string(content.size()) + " bytes" : content));
            }
        }
        std::sort(items.begin(), items.end());
        return items;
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
    rt::testing::TempDir m_tmp;
    rt::testing::TempDir m_run;
    rt::testing::TempDir m_shm{"/dev/shm"}; // another file system
    ScopedEnv m_runtimeDir{"XDG_RUNTIME_DIR", m_run.path().string()};
    Listener m_listener;
    TestHost m_host;
    StepClock m_clock;
    helper::AppCore* m_core = nullptr; // the running core, during runHelper
    std::string m_journalFolder;       // where runHelper's run keeps its journal; "" none
    bool m_windowShown = false;
    bool m_cancelArmed = false;

private:
    static std::string join(const fs::path& root, const std::string& relative)
    {
        return relative.empty() ? root.string() : (root / relative).string();
    }
};

} // namespace helpertest
