// The copy engine as the helper uses it, with its journal of temporaries
// (the engine alone: tests/rt/files/copyengine_test.cpp).
#include <csignal>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "helper/fileengine.h"
#include "helper/tempjournal.h"
#include "helperfixture.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;
using helper::engine::Clash;
using helper::engine::Target;

class FileEngineTest : public HelperFixture {
protected:
    static Target into(const std::string& folder, const std::string& name, Clash clash = Clash::Number)
    {
        return Target{folder, [name](int n) { return n == 0 ? name : name + "." + std::to_string(n); }, 0, clash};
    }
    static helper::engine::KeepGoing always()
    {
        return [] { return true; };
    }
    // The names in a folder, sorted.
    static Tree names(const std::string& folder)
    {
        Tree result;
        for (const auto& entry : fs::directory_iterator(folder))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }
};

// A move with replace within one file system exchanges the items, then
// removes the old one, which takes a while for a large tree. A process
// doing it is killed in the middle of that removal: no part of the old item
// stands under a real name, the new item stands whole, and the journal
// lets the next run remove the rest.
TEST_F(FileEngineTest, AMoveReplacingKilledWhileRemovingTheOldItemLeavesOnlyWholeItems)
{
    write(disk("src/d/new"), "n");
    for (int folder = 0; folder < 100; ++folder)
        for (int i = 0; i < 200; ++i)
            write(disk("dst/d/f" + std::to_string(folder) + "/o" + std::to_string(i)));
    const pid_t mover = ::fork();
    ASSERT_GE(mover, 0);
    if (mover == 0) {
        helper::TemporaryJournal journal(m_run.path().string());
        helper::engine::SetTemporaryLog(
            [&journal](const std::string& path, bool made) { journal.Note(path, made); });
        (void)helper::engine::MoveItem(disk("src/d"), into(disk("dst"), "d", Clash::Replace), always());
        ::_exit(0);
    }
    // Once the new item stands in place, the old one is on its way out.
    const std::string placed = disk("dst/d/new");
    struct stat st {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::lstat(placed.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {}
    ::kill(mover, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(mover, &status, 0), mover);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the move ended before the kill";

    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
    // Under the source's name: nothing, or the old item whole.
    for (const std::string& name : names(disk("src"))) {
        if (name[0] == '.')
            continue;
        EXPECT_EQ(name, "d");
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(disk("src/d")))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 100u * 200u) << "a part of the old item stands under its real name";
    }

    // The next run removes the hidden rest.
    {
        helper::TemporaryJournal next(m_run.path().string());
    }
    for (const std::string& name : names(disk("src")))
        EXPECT_NE(name[0], '.') << name;
}

} // namespace
} // namespace helpertest
