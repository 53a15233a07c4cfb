// The built TovarinHelper, started from its bundle as Tovarin starts it (no
// arguments), against a real listener in this process.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shared/handoff.h"
#include "app/shared/order.h"
#include "app/shared/progressmessage.h"
#include "listener.h"
#include "rt/files/folderitem.h"
#include "rt/io/ipcsocket.h"
#include "rt/io/process.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::vector<std::string>;

using helpertest::Listener;

class HelperProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", m_run.path().c_str(), 1);
        fs::create_directories(m_run.path() / shared::HAND_OFF_FOLDER_NAME);
        fs::create_directories(m_files.path() / "dst");
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    std::string file(const std::string& relative) const { return (m_files.path() / relative).string(); }
    // The colon path of a file of the test, as both programs spell it.
    std::string colon(const std::string& relative, bool folder = false) const
    {
        return rt::FolderItem::fromPosix(file(relative), folder).AbsolutePath();
    }
    void writeOrder(const shared::Order& order)
    {
        std::ofstream(m_run.path() / shared::HAND_OFF_FOLDER_NAME / "_sidebar_order_200835972", std::ios::binary)
            << shared::MakeOrderText(order) << "\n";
    }
    Tree orderFiles() const
    {
        Tree names;
        for (const auto& entry : fs::directory_iterator(m_run.path() / shared::HAND_OFF_FOLDER_NAME))
            names.push_back(entry.path().filename().string());
        return names;
    }
    Tree names(const std::string& relative) const
    {
        Tree result;
        for (const auto& entry : fs::directory_iterator(file(relative)))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }
    void listen()
    {
        m_listener.SetPath((m_run.path() / shared::SOCKET_NAME).string());
        m_listener.Listen();
        m_listening = true;
    }
    // Starts the program and handles events until it has ended and, when
    // the test listens, the listener has seen the connection go. The program
    // can end before the listener has read a byte; the Error of the peer
    // going away comes after the last data is read, so nothing is missed.
    void runProgram()
    {
        ASSERT_TRUE(m_program.Start({HELPER_EXECUTABLE}).ok());
        EXPECT_TRUE(rt::testing::RunEventsUntil(
            [this] { return !m_program.IsRunning() && (!m_listening || m_listener.errors > 0); }, 60000))
            << "running " << m_program.IsRunning() << ", connected " << m_listener.connected << ", messages "
            << m_listener.messages.size();
    }

    rt::testing::TempDir m_run;
    rt::testing::TempDir m_files;
    Listener m_listener;
    bool m_listening = false;
    rt::Process m_program;
};

TEST_F(HelperProgramTest, CopiesAndReportsOverTheSocketThenEndsWithZero)
{
    std::ofstream(file("a.txt")) << "a";
    fs::create_directories(file("dir/sub"));
    std::ofstream(file("dir/sub/b")) << "b";
    shared::Order order;
    order.Dialog = "NO";
    order.SelectedFileListsPath = colon("", true);
    order.ToPath = colon("dst", true);
    order.List = {colon("a.txt"), colon("dir", true)};
    writeOrder(order);
    listen();

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(m_listener.messages, (Tree{"2|0|", "2|1|a.txt", "2|2|dir", "||end"}));
    EXPECT_EQ(names("dst"), (Tree{"a.txt", "dir"}));
    EXPECT_TRUE(fs::exists(file("dst/dir/sub/b")));
    EXPECT_EQ(orderFiles(), Tree{});
}

TEST_F(HelperProgramTest, WithNobodyListeningItEndsWithZeroAndLeavesTheOrder)
{
    std::ofstream(file("a.txt")) << "a";
    shared::Order order;
    order.ToPath = colon("dst", true);
    order.List = {colon("a.txt")};
    writeOrder(order);

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(orderFiles().size(), 1u);
    EXPECT_EQ(names("dst"), Tree{});
}

TEST_F(HelperProgramTest, CancelDuringACopyEndsWithZeroAndNoPartialItem)
{
    fs::create_directories(file("big"));
    const std::string block(1 << 20, 'z');
    for (int i = 0; i < 4; ++i) {
        std::ofstream out(file("big/part" + std::to_string(i)), std::ios::binary);
        for (int mb = 0; mb < 128; ++mb)
            out << block;
    }
    shared::Order order;
    order.ToPath = colon("dst", true);
    order.List = {colon("big", true)};
    writeOrder(order);
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "1|1|big")
            listener.send(shared::CANCEL_MESSAGE);
    };
    listen();

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(m_listener.messages, (Tree{"1|0|", "1|1|big"}));
    EXPECT_EQ(names("dst"), Tree{});
}

TEST_F(HelperProgramTest, APeerThatGoesAwayEndsTheRunWithZeroNotASignal)
{
    for (int i = 0; i < 200; ++i)
        std::ofstream(file("f" + std::to_string(i))) << i;
    shared::Order order;
    order.ToPath = colon("dst", true);
    for (int i = 0; i < 200; ++i)
        order.List.push_back(colon("f" + std::to_string(i)));
    writeOrder(order);
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "200|1|f0")
            listener.Close();
    };
    listen();

    ASSERT_TRUE(m_program.Start({HELPER_EXECUTABLE}).ok());
    ASSERT_TRUE(rt::testing::RunEventsUntil([this] { return !m_program.IsRunning(); }, 60000));

    EXPECT_EQ(m_program.TerminationSignal(), 0);
    EXPECT_EQ(m_program.ExitCode(), 0);
    for (const std::string& name : names("dst"))
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(HelperProgramTest, AYesOrderShowsItsOwnWindowAndNeedsNoListener)
{
    std::ofstream(file("a.txt")) << "a";
    shared::Order order;
    order.Dialog = "YES";
    order.Mode = 3;
    order.ToPath = colon("dst", true);
    order.List = {colon("a.txt")};
    writeOrder(order);

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(names("dst"), Tree{"a.zip"});
    EXPECT_EQ(orderFiles(), Tree{});
}

} // namespace
