// Zip orders: the archive's name and entries, hostile names, refusals and
// cancel, with the real /usr/bin/zip.
#include <chrono>
#include <cstring>
#include <random>

#include "rt/testing/deeptree.h"
#include "helper/names.h"
#include "helper/zipprogram.h"
#include "helperfixture.h"
#include "rt/files/posixio.h"
#include "rt/io/shell.h"
#include "rt/text/strings.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;

class ExecZipArchiveTest : public HelperFixture {
protected:
    // A path of the test's own, quoted as one word of a shell line.
    static std::string shellWord(const std::string& path)
    {
        std::string quoted = "'";
        for (char c : path)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    // The entry names of an archive, sorted.
    static Tree entries(const std::string& archive)
    {
        rt::Shell shell;
        EXPECT_TRUE(shell.Execute("unzip -Z1 " + shellWord(archive)).ok());
        EXPECT_EQ(shell.ErrorCode(), 0) << shell.Result();
        Tree names = rt::Split(shell.Result(), "\n");
        names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each entry of an archive with the kind its stored mode gives: "name/"
    // for a folder, "name->" for a link, the name alone for a file.
    static Tree kinds(const std::string& archive)
    {
        rt::Shell shell;
        // -s: one line per entry, the mode first and the name last.
        EXPECT_TRUE(shell.Execute("zipinfo -s " + shellWord(archive)).ok());
        EXPECT_EQ(shell.ErrorCode(), 0) << shell.Result();
        Tree result;
        for (const std::string& line : rt::Split(shell.Result(), "\n")) {
            if (line.size() < 10 || std::string("-dl").find(line[0]) == std::string::npos || line[1] == ' ')
                continue;
            std::string name = line.substr(line.rfind(' ') + 1);
            if (line[0] == 'l')
                name += "->";
            result.push_back(name);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    // The destination's items other than archives' contents: names only.
    Tree names(const std::string& folder) const { return rt::testing::namesIn(folder); }
};

TEST_F(ExecZipArchiveTest, HostileNamesAreStoredLiterallyAndRunNothing)
{
    const Tree hostile = {"$(touch X)", "a`touch Y`b", "-v", "*", "it's", "say \"hi\".txt", "[ab]", "back\\slash"};
    for (const std::string& name : hostile)
        write(disk("src/") + name, "data");
    write(disk("src/ab"), "must not be picked by a pattern");
    fs::create_directories(disk("dst"));
    std::vector<std::string> list;
    for (const std::string& name : hostile)
        list.push_back("Disk:src:" + name);
    writeOrder(order(3, list, "Disk:dst:", "Disk:src:"));

    runHelper();

    Tree expectedEntries = hostile;
    std::sort(expectedEntries.begin(), expectedEntries.end());
    EXPECT_EQ(entries(disk("dst/アーカイブ.zip")), expectedEntries);
    EXPECT_EQ(names(disk("dst")), Tree{"アーカイブ.zip"});
    for (const char* made : {"X", "Y"}) {
        EXPECT_FALSE(fs::exists(disk("src/") + made));
        EXPECT_FALSE(fs::exists(fs::current_path() / made));
    }
    Tree expectedMessages{"8|0|"};
    for (std::size_t i = 0; i < hostile.size(); ++i)
        expectedMessages.push_back("8|" + std::to_string(i + 1) + "|" + hostile[i]);
    expectedMessages.insert(expectedMessages.end(), {"0|0|", "||end"});
    EXPECT_EQ(messages(), expectedMessages);
}

// zip reads an argument "-" as its standard input, even after "--": the
// archive would hold an empty "-" in place of the file, or of the folder
// with everything in it. Names that look like options stay names too.
TEST_F(ExecZipArchiveTest, NamesThatZipCouldTakeForOptionsOrInputAreStoredAsTheItems)
{
    const Tree names = {"-", "-r", "--", "-@", "-x.txt"};
    std::vector<std::string> list;
    Tree everything;
    for (const std::string& name : names) {
        write(disk("src/files/") + name, "file " + name);
        write(disk("src/folders/") + name + "/inside", "in " + name);
    }
    fs::create_directories(disk("dst"));
    // Extracts an archive into a new folder and answers what it holds.
    const auto unpacked = [this](const std::string& archive) {
        const std::string into = disk("unpacked");
        fs::remove_all(into);
        rt::Shell shell;
        EXPECT_TRUE(shell.Execute("unzip -q " + shellWord(archive) + " -d " + shellWord(into)).ok());
        EXPECT_EQ(shell.ErrorCode(), 0) << shell.Result();
        return tree(into);
    };
    for (const char* kind : {"files", "folders"}) {
        const bool folders = std::string(kind) == "folders";
        Tree all;
        std::vector<std::string> picked;
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(kind) + ": " + name);
            const Tree holds =
                folders ? Tree{name + "/", name + "/inside=in " + name} : Tree{name + "=file " + name};
            all.insert(all.end(), holds.begin(), holds.end());
            picked.push_back("Disk:src:" + std::string(kind) + ":" + name + (folders ? ":" : ""));
            writeOrder(order(3, {picked.back()}, "Disk:dst:", "Disk:src:" + std::string(kind) + ":"));

            runHelper();

            const std::string archive = disk("dst/") + helper::ArchiveName(name);
            EXPECT_EQ(unpacked(archive), holds);
            EXPECT_EQ(messages(), (Tree{"1|0|", "||end"}));
            fs::remove(archive);
        }
        SCOPED_TRACE(std::string(kind) + ", all at once");
        writeOrder(order(3, picked, "Disk:dst:", "Disk:src:" + std::string(kind) + ":"));

        runHelper();

        std::sort(all.begin(), all.end());
        EXPECT_EQ(unpacked(disk("dst/アーカイブ.zip")), all);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
        fs::remove(disk("dst/アーカイブ.zip"));
    }
}

// Picked items from different folders that the archive would store under
// one path, or one inside the other's: a later run of zip would replace the
// earlier's entries. No archive is made, and that is told; items whose
// paths only meet in a folder name are both stored.
TEST_F(ExecZipArchiveTest, ItemsThatWouldShareAPlaceInTheArchiveMakeNoArchiveAndAreTold)
{
    // "Backup:Shm" is a copy of the volume Shm, picked beside the volume or
    // a folder on it; without the source folder the volume's items are
    // stored from the folder that holds it, under "Shm".
    write(disk("Backup/Shm/Photos/old.jpg"), "old");
    write(disk("Backup/Shm/notes"), "notes");
    write(shm("Photos/new.jpg"), "new");
    write(shm("Music/song"), "song");
    fs::create_directories(disk("dst"));
    struct Row {
        const char* name;
        std::vector<std::string> list;
        Tree entries; // empty: no archive
    };
    const Row rows[] = {
        {"AFolderAndAnItemInsideItsNamesake", {"Disk:Backup:Shm:", "Shm:Photos:"}, {}},
        {"AnItemAndTheNamesakeOfAFolderAboveIt", {"Shm:Photos:", "Disk:Backup:Shm:"}, {}},
        {"TwoItemsOfOnePath", {"Disk:Backup:Shm:", "Shm:"}, {}},
        {"TwoItemsInFoldersOfOneName",
         {"Disk:Backup:Shm:notes", "Shm:Music:"},
         {"Shm/Music/", "Shm/Music/song", "Shm/notes"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeOrder(order(3, row.list, "Disk:dst:", "Disk:Backup:"));
        testing::internal::CaptureStderr();

        runHelper();

        const std::string printed = testing::internal::GetCapturedStderr();
        if (row.entries.empty()) {
            EXPECT_EQ(names(disk("dst")), Tree{});
            EXPECT_EQ(messages().size(), 6u);
            EXPECT_EQ(messages().at(4), "||failed|アーカイブ.zip");
            EXPECT_NE(printed.find("the archive would store it as"), std::string::npos) << printed;
            EXPECT_EQ(m_host.quits, std::vector<int>{1});
        } else {
            EXPECT_EQ(entries(disk("dst/アーカイブ.zip")), row.entries);
            EXPECT_EQ(printed, "");
            EXPECT_EQ(m_host.quits, std::vector<int>{0});
            fs::remove(disk("dst/アーカイブ.zip"));
        }
    }
}

TEST_F(ExecZipArchiveTest, OneItemIsStoredUnderItsNameInAnArchiveNamedAfterIt)
{
    write(disk("src/Report 2008.txt"), "r");
    write(disk("src/Photos/2008/p.jpg"), "p");
    fs::create_directories(disk("dst"));
    struct Row {
        const char* item;
        const char* archive;
        Tree entries;
    };
    const Row rows[] = {
        {"Report 2008.txt", "Report 2008.zip", {"Report 2008.txt"}},
        {"Photos:", "Photos.zip", {"Photos/", "Photos/2008/", "Photos/2008/p.jpg"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        writeOrder(order(3, {std::string("Disk:src:") + row.item}, "Disk:dst:", "Disk:src:"));

        runHelper();

        EXPECT_EQ(entries(disk("dst/") + row.archive), row.entries);
        EXPECT_EQ(messages(), (Tree{"1|0|", "||end"}));
    }
}

// zip names each item by its path from its working folder, and leaves out in
// silence what lies deeper than a path can reach (PATH_MAX, its NUL
// included): such an archive is not made, and the failure is told. A tree
// whose deepest path fits is whole.
TEST_F(ExecZipArchiveTest, AnItemDeeperThanAPathCanReachMakesNoArchiveAndIsTold)
{
    struct Row {
        const char* name;
        int levels;
        std::size_t fileName; // its length
        bool made;
    };
    // The deepest path from the source folder: "t", 201 bytes a level, "/"
    // and the file's name.
    const Row rows[] = {
        {"OneByteShortOfTheLimit", 20, 73, true}, // 4,095 bytes
        {"AtTheLimit", 20, 74, false},            // 4,096
        {"FarPast", 31, 4, false},                // 6,237
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(disk("src"));
        ASSERT_TRUE(rt::testing::makeDeepTree(disk("src/t"), row.levels, row.name, std::string(row.fileName, 'f')));
        fs::create_directories(disk("dst"));
        writeOrder(order(3, {"Disk:src:t:"}, "Disk:dst:", "Disk:src:"));

        runHelper();

        if (row.made) {
            EXPECT_EQ(names(disk("dst")), Tree{"t.zip"});
            EXPECT_EQ(entries(disk("dst/t.zip")).size(), static_cast<std::size_t>(row.levels + 2));
            EXPECT_EQ(messages(), (Tree{"1|0|", "||end"}));
            EXPECT_EQ(m_host.quits, std::vector<int>{0});
        } else {
            EXPECT_EQ(names(disk("dst")), Tree{});
            EXPECT_EQ(messages(), (Tree{"1|0|", "||failed|t.zip", "||end"}));
            EXPECT_EQ(m_host.quits, std::vector<int>{1});
        }
        EXPECT_TRUE(rt::removeTree(disk("src")).ok());
        EXPECT_TRUE(rt::removeTree(disk("dst")).ok());
    }
}

// The walk beside zip finds what zip cannot reach whole (here a path longer
// than zip can name): zip is ended then, the failure is told without waiting
// for it, and nothing is left. The stand-in for zip would run for ten
// minutes; an order that waited for it would be cancelled after 30 s and
// tell no failure.
TEST_F(ExecZipArchiveTest, ARefusalTheWalkFindsEndsZipAtOnceAndIsTold)
{
    fs::create_directories(disk("src"));
    ASSERT_TRUE(rt::testing::makeDeepTree(disk("src/t"), 31, "FarPast", "ffff"));
    fs::create_directories(disk("dst"));
    const std::string stand = disk("zip-stand-in");
    write(stand, "#!/bin/sh\nexec sleep 600\n");
    ::chmod(stand.c_str(), 0755);
    helper::SetZipProgram(stand);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool cancelled = false;
    m_host.onDoEvents = [this, deadline, &cancelled] {
        if (!cancelled && std::chrono::steady_clock::now() > deadline) {
            cancelled = true;
            m_listener.send("cancel");
        }
    };
    writeOrder(order(3, {"Disk:src:t:"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    helper::SetZipProgram({});
    m_host.onDoEvents = nullptr;
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(messages(), (Tree{"1|0|", "||failed|t.zip", "||end"}));
    EXPECT_EQ(names(disk("dst")), Tree{});
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
    EXPECT_TRUE(rt::removeTree(disk("src")).ok());
}

// The helper counts an archive's entries to see that zip stored every one;
// from 65,535 entries on, the count stands in the large-archive record.
TEST_F(ExecZipArchiveTest, AnArchiveOfManyEntriesIsWholeOnEachSideOfTheLargeArchiveCount)
{
    fs::create_directories(disk("dst"));
    fs::create_directories(disk("src/many"));
    int files = 0;
    for (const std::size_t count : {std::size_t{0xFFFF}, std::size_t{0x10000}}) {
        SCOPED_TRACE(count);
        // The folder is an entry too.
        for (; static_cast<std::size_t>(files) + 1 < count; ++files)
            ::close(
                ::open(disk("src/many/" + std::to_string(files)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        writeOrder(order(3, {"Disk:src:many:"}, "Disk:dst:", "Disk:src:"));

        runHelper();

        EXPECT_EQ(messages(), (Tree{"1|0|", "||end"}));
        EXPECT_EQ(entries(disk("dst/many.zip")).size(), count);
        fs::remove(disk("dst/many.zip"));
    }
}

TEST_F(ExecZipArchiveTest, ANameThatIsNotUtf8IsStoredByteForByte)
{
    // zip gets the name's bytes as they stand: the archive holds the listed
    // file, not the one bearing its U+FFFD form.
    const std::string picked = "caf\xE9.txt";
    write(disk("src/") + picked, "picked");
    write(disk("src/caf\uFFFD.txt"), "mangled");
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:" + picked}, "Disk:dst:", "Disk:src:"));

    runHelper();

    const std::string archive = disk("dst/caf\xE9.zip");
    EXPECT_EQ(names(disk("dst")), Tree{"caf\xE9.zip"});
    EXPECT_EQ(entries(archive), Tree{picked});
    rt::Shell shell;
    ASSERT_TRUE(shell.Execute("unzip -p " + shellWord(archive)).ok());
    EXPECT_EQ(shell.Result(), "picked");
}

TEST_F(ExecZipArchiveTest, ATakenArchiveNameGetsTheNextFreeNumber)
{
    write(disk("src/Report.txt"), "r");
    write(disk("dst/Report.zip"), "taken");
    fs::create_directories(disk("dst/Report 1.zip"));
    writeOrder(order(3, {"Disk:src:Report.txt"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(names(disk("dst")), (Tree{"Report 1.zip", "Report 2.zip", "Report.zip"}));
    EXPECT_EQ(entries(disk("dst/Report 2.zip")), Tree{"Report.txt"});
}

TEST_F(ExecZipArchiveTest, ItemsWithoutASourceFolderKeepTheirVolumesNames)
{
    write(disk("notes/a.txt"), "a");
    write(shm("d/f"), "f");
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:notes:a.txt", "Shm:d:"}, "Disk:dst:"));

    runHelper();

    EXPECT_EQ(entries(disk("dst/アーカイブ.zip")), (Tree{"Disk/notes/a.txt", "Shm/d/", "Shm/d/f"}));
}

TEST_F(ExecZipArchiveTest, ItemsInsideASubfolderOfTheSourceKeepTheirRelativePaths)
{
    write(disk("src/sub/deep.txt"), "d");
    write(disk("src/top.txt"), "t");
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:sub:deep.txt", "Disk:src:top.txt"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(entries(disk("dst/アーカイブ.zip")), (Tree{"sub/deep.txt", "top.txt"}));
}

// zip stores the items in the order it is given them, and a folder's items
// in its listing's order, as the helper's walk meets them; an item given
// before the folder that holds it comes first in the archive, and once
// only. The archive is held against the walk all the same, and is whole.
TEST_F(ExecZipArchiveTest, AnItemPickedBeforeTheFolderThatHoldsItIsStoredOnceInAWholeArchive)
{
    write(disk("src/pick/f.txt"), "f");
    write(disk("src/pick/g.txt"), "g");
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:pick:f.txt", "Disk:src:pick:"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(entries(disk("dst/アーカイブ.zip")), (Tree{"pick/", "pick/f.txt", "pick/g.txt"}));
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|f.txt", "2|2|pick", "0|0|", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

// Nothing to pack: an empty list ends clean; a gone item, a gone source or
// destination folder, a destination inside a listed folder are told.
TEST_F(ExecZipArchiveTest, OrdersWithNothingToPackEndCleanlyOrTellWhy)
{
    write(disk("src/a"), "a");
    write(disk("src/c"), "c");
    fs::create_directories(disk("dst"));
    struct Row {
        const char* name;
        std::vector<std::string> list;
        const char* toPath;
        const char* source;
        Tree messages;
        int exitCode = 1;
    };
    const Row rows[] = {
        {"EmptyList", {}, "Disk:dst:", "Disk:src:", {"0|0|", "||end"}, 0},
        {"OneItemGone", {"Disk:src:gone"}, "Disk:dst:", "Disk:src:", {"1|0|", "||failed|gone", "||end"}},
        {"EveryItemGone",
         {"Disk:src:gone", "Disk:nowhere:x"},
         "Disk:dst:",
         "Disk:src:",
         {"2|0|", "||failed|gone", "||failed|x", "0|0|", "||end"}},
        {"DestinationInsideAListedFolder",
         {"Disk:src:a", "Disk:"},
         "Disk:dst:",
         "",
         {"2|0|", "||failed|Disk", "||end"}},
        {"MissingSourceFolder", {"Disk:src:a"}, "Disk:dst:", "Disk:gone:", {"||failed|gone", "||end"}},
        {"EmptyDestination", {"Disk:src:a"}, "", "Disk:src:", {"||failed|", "||end"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeOrder(order(3, row.list, row.toPath, row.source));

        runHelper();

        EXPECT_EQ(messages(), row.messages);
        EXPECT_EQ(tree(disk("dst")), Tree{});
        EXPECT_EQ(m_host.quits, std::vector<int>{row.exitCode});
    }
}

TEST_F(ExecZipArchiveTest, MissingEntriesLeaveGapsInTheReports)
{
    write(disk("src/a"), "a");
    write(disk("src/c"), "c");
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:a", "Disk:src:b", "Disk:src:c"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(messages(), (Tree{"3|0|", "3|1|a", "||failed|b", "3|3|c", "0|0|", "||end"}));
    EXPECT_EQ(entries(disk("dst/アーカイブ.zip")), (Tree{"a", "c"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

TEST_F(ExecZipArchiveTest, AliasesAreStoredAsLinksSoALinkLoopEnds)
{
    // "up" leads to the folder above, "self" back to the folder that holds
    // it: followed, either makes an endless tree.
    write(disk("src/loop/f"), "f");
    fs::create_directory_symlink("..", disk("src/loop/up"));
    fs::create_directory_symlink(disk("src/loop"), disk("src/loop/self"));
    fs::create_symlink("f", disk("src/loop/to-f"));
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:loop:"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(kinds(disk("dst/loop.zip")), (Tree{"loop/", "loop/f", "loop/self->", "loop/to-f->", "loop/up->"}));
    EXPECT_EQ(messages(), (Tree{"1|0|", "||end"}));
}

TEST_F(ExecZipArchiveTest, CancelStopsTheRunningZipAndLeavesNoArchive)
{
    // Data that does not compress keeps zip busy for a while.
    std::string noise(48 << 20, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(noise.data() + i, &value, 8);
    }
    write(disk("src/noise1"), noise);
    write(disk("src/noise2"), noise);
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:noise1", "Disk:src:noise2"}, "Disk:dst:", "Disk:src:"));
    cancelAfter("0|0|");

    runHelper();

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|noise1", "2|2|noise2", "0|0|"}));
    EXPECT_EQ(tree(disk("dst")), Tree{});
}

// zip opens the items by their paths after the helper's walk: a folder on
// an item's way, or inside a picked folder, swapped for a link to another
// folder as zip starts leads zip there. The archive is held entry by entry
// against the walk: it never holds a file from outside the picked items,
// is not made, and the failure is told.
TEST_F(ExecZipArchiveTest, AFolderSwappedForALinkAsZipRunsPutsNothingFromOutsideInAnArchive)
{
    struct Row {
        const char* name;
        std::vector<std::string> items;
        const char* swapped; // relative to the source folder, zip's working folder
        const char* shown;   // the first item's name in the progress messages
    };
    const Row rows[] = {
        {"OnAnItemsWay", {"Disk:src:sub:deep.txt", "Disk:src:top.txt"}, "sub", "deep.txt"},
        {"InsideAPickedFolder", {"Disk:src:pick:", "Disk:src:top.txt"}, "pick/sub", "pick"},
    };
    const std::string stand = disk("zip-stand-in");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::remove_all(disk("private"));
        write(disk("src/sub/deep.txt"), "picked");
        write(disk("src/pick/sub/deep.txt"), "picked");
        write(disk("src/top.txt"), "t");
        write(disk("private/deep.txt"), "secret");
        fs::create_directories(disk("dst"));
        const std::string swapped = row.swapped;
        write(stand, "#!/bin/sh\nmv '" + swapped + "' '" + swapped + ".kept' && ln -s '" + disk("private") + "' '"
                         + swapped + "' && exec /usr/bin/zip \"$@\"\n");
        ::chmod(stand.c_str(), 0755);
        helper::SetZipProgram(stand);
        writeOrder(order(3, row.items, "Disk:dst:", "Disk:src:"));

        runHelper();

        helper::SetZipProgram({});
        ASSERT_TRUE(fs::is_symlink(disk("src/" + swapped))) << "the stand-in did not swap";
        EXPECT_EQ(names(disk("dst")), Tree{});
        EXPECT_EQ(messages(), (Tree{"2|0|", std::string("2|1|") + row.shown, "2|2|top.txt", "0|0|",
                                    "||failed|アーカイブ.zip", "||end"}));
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
    }
}

// The destination folder swapped for a link to another folder while zip
// runs: the archive is placed through the folder the order opened, and a
// folder that is no longer the one opened takes nothing. Nothing comes
// into the other folder, the work folder goes, and the failure is told.
TEST_F(ExecZipArchiveTest, ADestinationSwappedForALinkAsZipRunsTakesNothingAndIsTold)
{
    write(disk("src/a.txt"), "picked");
    fs::create_directories(disk("dst"));
    write(disk("other/mine.txt"), "other's");
    const std::string stand = disk("zip-stand-in");
    write(stand, "#!/bin/sh\n/usr/bin/zip \"$@\" || exit\nmv '" + disk("dst") + "' '" + disk("dst.aside")
                     + "' && ln -s '" + disk("other") + "' '" + disk("dst") + "'\n");
    ::chmod(stand.c_str(), 0755);
    helper::SetZipProgram(stand);
    writeOrder(order(3, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    helper::SetZipProgram({});
    ASSERT_TRUE(fs::is_symlink(disk("dst"))) << "the stand-in did not swap";
    EXPECT_EQ(tree(disk("other")), Tree{"mine.txt=other's"});
    EXPECT_EQ(tree(disk("dst.aside")), Tree{});
    EXPECT_EQ(messages(), (Tree{"1|0|", "||failed|a.zip", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

// A picked folder swapped for a link to another folder after the order took
// it, before zip starts: the link is none of the picked items, so no
// archive is made (not one that holds the link alone), and the failure is
// told.
TEST_F(ExecZipArchiveTest, APickedFolderThatBecameALinkMakesNoArchiveAndIsTold)
{
    write(disk("src/pick/f.txt"), "picked");
    write(disk("src/top.txt"), "t");
    write(disk("private/f.txt"), "secret");
    fs::create_directories(disk("dst"));
    writeOrder(order(3, {"Disk:src:pick:", "Disk:src:top.txt"}, "Disk:dst:", "Disk:src:"));
    // At the pass after Tovarin has seen the first item taken.
    bool swapped = false;
    bool seen = false;
    m_listener.onMessage = [&seen](Listener&, const std::string& message) { seen = seen || message == "2|1|pick"; };
    m_host.onDoEvents = [this, &seen, &swapped] {
        if (!seen || swapped)
            return;
        swapped = true;
        fs::rename(disk("src/pick"), disk("src/pick.kept"));
        fs::create_directory_symlink(disk("private"), disk("src/pick"));
    };

    runHelper();

    ASSERT_TRUE(swapped);
    EXPECT_EQ(names(disk("dst")), Tree{});
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|pick", "2|2|top.txt", "0|0|", "||failed|アーカイブ.zip", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

// The picked folder, or a folder on its way, swapped for a link to another
// folder once the order has begun (Tovarin has seen its first report),
// before zip starts. The identity noted when the order took each item at
// its first look holds through the archive: zip works in the very folder
// the order opened and is held against it, so the archive holds the picked
// items as they were taken, or none is made and the failure is told; never
// the other folder's data, nor a link in place of a picked folder. (zip -r
// given the paths follows whatever they lead to by then.)
TEST_F(ExecZipArchiveTest, AFolderSwappedForALinkOnceTheOrderHasBegunPutsNothingElseInAnArchive)
{
    struct Row {
        const char* name;
        std::vector<std::string> items;
        const char* source;
        const char* swapped; // on the disk, swapped for a link to the same place under "other"
        Tree archived;       // "name=content" of the archive's entries; none: no archive, told
    };
    const Row rows[] = {
        {"APickedFolderAlone", {"Disk:src:pick:"}, "Disk:src:", "src/pick", {}},
        {"APickedFolderAmongOthers", {"Disk:src:pick:", "Disk:src:top.txt"}, "Disk:src:", "src/pick", {}},
        {"TheSourceFolderOfAFolderAlone", {"Disk:src:pick:"}, "Disk:src:", "src", {"pick/", "pick/f.txt=picked"}},
        {"TheSourceFolderOfSeveralItems",
         {"Disk:src:pick:", "Disk:src:top.txt"},
         "Disk:src:",
         "src",
         {"pick/", "pick/f.txt=picked", "top.txt=t"}},
        {"AFolderOnTheWayFromTheVolume", {"Disk:src:pick:", "Disk:src:top.txt"}, "", "src", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* folder : {"src", "src.kept", "dst", "other"})
            fs::remove_all(disk(folder));
        write(disk("src/pick/f.txt"), "picked");
        write(disk("src/top.txt"), "t");
        write(disk("other/pick/f.txt"), "secret");
        write(disk("other/top.txt"), "secret");
        fs::create_directories(disk("dst"));
        writeOrder(order(3, row.items, "Disk:dst:", row.source));
        const std::string swapped = row.swapped;
        const std::string begun = std::to_string(row.items.size()) + "|0|";
        bool seen = false;
        bool done = false;
        m_listener.onMessage = [&seen, begun](Listener&, const std::string& message) {
            seen = seen || message == begun;
        };
        m_host.onDoEvents = [&] {
            if (!seen || done)
                return;
            done = true;
            fs::rename(disk(swapped), disk(swapped + ".kept"));
            fs::create_directory_symlink(disk("other" + swapped.substr(3)), disk(swapped));
        };

        runHelper();

        m_host.onDoEvents = nullptr;
        m_listener.onMessage = nullptr;
        ASSERT_TRUE(done) << "nothing was swapped";
        fs::remove(disk(swapped));
        fs::rename(disk(swapped + ".kept"), disk(swapped));
        const std::string archive = row.items.size() == 1 ? "pick.zip" : "アーカイブ.zip";
        if (row.archived.empty()) {
            EXPECT_EQ(names(disk("dst")), Tree{});
            EXPECT_EQ(messages().end()[-2], "||failed|" + archive);
            EXPECT_EQ(m_host.quits, std::vector<int>{1});
            continue;
        }
        ASSERT_EQ(names(disk("dst")), Tree{archive});
        Tree archived;
        for (const std::string& entry : entries(disk("dst/" + archive))) {
            rt::Shell shell;
            if (!entry.ends_with('/')) {
                EXPECT_TRUE(
                    shell.Execute("unzip -p " + shellWord(disk("dst/" + archive)) + " " + shellWord(entry)).ok());
            }
            archived.push_back(entry.ends_with('/') ? entry : entry + "=" + shell.Result());
        }
        EXPECT_EQ(archived, row.archived);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

} // namespace
} // namespace helpertest
