/*
 * Tests the mapping between colon paths and POSIX paths on disk. A colon path starts with a volume
 * name, separates fields with colons, and may end a folder with a colon. A slash in a colon-path
 * name stands for a colon in the on-disk name. VolumesFixture provides the volumes Disk and Data
 * in a temporary folder, with the helpers path, write and mkdir. The table test resolves each row
 * through both GetFolderItem and GetTrueFolderItem and round-trips it through the shell path.
 * Other tests cover names and parents, Child, volume tables, parsing of mount information, nil
 * items, and the separate ColonPath and PosixPath types.
 */
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "filesfixture.h"
#include "rt/core/exceptions.h"
#include "rt/files/folderitem.h"
#include "rt/files/internal.h"

namespace {

// One table row. name becomes the test's suffix, colon is the input, and posix is turned into an
// absolute path by the fixture's path helper before it is compared with ShellPath.
struct ColonCase {
    const char* name;
    std::string colon;
    std::string posix; // below the temp folder; "" when the path must not resolve
    std::string back;  // AbsolutePath of the item
};

// Disk/Docs/Sub/, Disk/Docs/a:b.txt, Disk/file.txt, Data/x/, and names that
// are not UTF-8 beside their U+FFFD forms: Disk/caf\xE9/, Disk/caf\uFFFD/,
// Disk/caf\xE9/caf\xE9.txt, Disk/caf\xE9/caf\uFFFD.txt
const ColonCase COLON_CASES[] = {
    {"VolumeRoot", "Disk:", "Disk", "Disk:"},
    {"SecondVolume", "Data:x:", "Data/x", "Data:x:"},
    {"FolderEndsInColon", "Disk:Docs:", "Disk/Docs", "Disk:Docs:"},
    {"FolderWithoutFinalColon", "Disk:Docs", "Disk/Docs", "Disk:Docs:"},
    {"NestedFolder", "Disk:Docs:Sub:", "Disk/Docs/Sub", "Disk:Docs:Sub:"},
    {"File", "Disk:file.txt", "Disk/file.txt", "Disk:file.txt"},
    {"FileAskedAsFolderIsStillAFile", "Disk:file.txt:", "Disk/file.txt", "Disk:file.txt"},
    {"SlashInNameIsColonOnDisk", "Disk:Docs:a/b.txt", "Disk/Docs/a:b.txt", "Disk:Docs:a/b.txt"},
    {"MissingLastFieldResolves", "Disk:Docs:new.txt", "Disk/Docs/new.txt", "Disk:Docs:new.txt"},
    {"MissingFolderKeepsFinalColon", "Disk:Docs:New:", "Disk/Docs/New", "Disk:Docs:New:"},
    {"JapaneseName", "Disk:書類:", "Disk/書類", "Disk:書類:"},
    {"FolderNotUtf8", "Disk:caf\xE9:", "Disk/caf\xE9", "Disk:caf\xE9:"},
    {"FileNotUtf8", "Disk:caf\xE9:caf\xE9.txt", "Disk/caf\xE9/caf\xE9.txt", "Disk:caf\xE9:caf\xE9.txt"},
    {"ReplacementCharacterNamesItsOwnFile", "Disk:caf\xE9:caf\uFFFD.txt", "Disk/caf\xE9/caf\uFFFD.txt",
     "Disk:caf\xE9:caf\uFFFD.txt"},
    {"SlashAndHighByteInName", "Disk:caf\xE9:a/\xFF", "Disk/caf\xE9/a:\xFF", "Disk:caf\xE9:a/\xFF"},
    {"MissingParent", "Disk:Gone:x", "", ""},
    {"FileAsParent", "Disk:file.txt:x", "", ""},
    {"DotDotAtEnd", "Disk:Docs:..", "", ""},
    {"DotDotAsFolder", "Disk:Docs:..:", "", ""},
    {"DotDotLeavingTheVolume", "Disk:..:Data:", "", ""},
    {"Dot", "Disk:.:Docs:", "", ""},
    {"EmptyMiddleField", "Disk::Docs:", "", ""},
    {"DoubledFinalColon", "Disk:Docs::", "", ""},
    {"EmptyFieldAfterTheVolume", "Disk::", "", ""},
    {"UnknownVolume", "Nope:x", "", ""},
    {"NoVolumeName", ":Docs:", "", ""},
    {"NameWithoutColon", "Disk", "", ""},
    {"VolumeNamesAreCaseSensitive", "disk:Docs:", "", ""},
};

// Runs ResolvesToPosixAndBack once for each COLON_CASES row, on the tree that SetUp builds.
class ColonPathTest : public VolumesFixture, public testing::WithParamInterface<ColonCase> {
protected:
    void SetUp() override
    {
        // Called first so the fixture's volume folders exist before the tree below is created
        // inside them.
        VolumesFixture::SetUp();
        mkdir("Disk/Docs/Sub");
        // The on-disk colon here is what the colon-path name "a/b.txt" refers to.
        write("Disk/Docs/a:b.txt", "x");
        write("Disk/file.txt", "x");
        mkdir("Disk/書類");
        mkdir("Data/x");
        mkdir("Disk/caf\xE9");
        // Both folders, and the two files below, exist side by side. This shows that a name that
        // is not UTF-8 resolves byte for byte and is never matched to its replacement-character
        // form, which holds "mangled".
        mkdir("Disk/caf\uFFFD");
        write("Disk/caf\xE9/caf\xE9.txt", "picked");
        write("Disk/caf\xE9/caf\uFFFD.txt", "mangled");
    }
};

TEST_P(ColonPathTest, ResolvesToPosixAndBack)
{
    const ColonCase& c = GetParam();
    // Both lookups must give the same result for every row, including nil for rows whose posix is
    // empty.
    for (const rt::FolderItem& item : {rt::GetFolderItem(c.colon), rt::GetTrueFolderItem(c.colon)}) {
        if (c.posix.empty()) {
            EXPECT_TRUE(item.IsNil()) << item.ShellPath();
            continue;
        }
        ASSERT_FALSE(item.IsNil());
        EXPECT_EQ(item.ShellPath(), path(c.posix));
        // For example, "Disk:Docs" resolves to a folder, so its AbsolutePath gains the final
        // colon: "Disk:Docs:".
        EXPECT_EQ(item.AbsolutePath(), c.back);
        // Reading the shell path back in PathModeShell must give an item equal to the one found by
        // colon path.
        EXPECT_EQ(rt::GetFolderItem(item.ShellPath(), rt::FolderItem::PathModeShell), item);
    }
}

// The generator uses the row's name, so each instance is reported as
// Table/ColonPathTest.ResolvesToPosixAndBack/<name>.
INSTANTIATE_TEST_SUITE_P(Table, ColonPathTest, testing::ValuesIn(COLON_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using FolderItemPathTest = VolumesFixture;

TEST_F(FolderItemPathTest, NamesAndParentsStopAtTheVolume)
{
    write("Disk/Docs/a:b.txt");
    const rt::FolderItem file = rt::GetFolderItem("Disk:Docs:a/b.txt");
    // Both Name and DisplayName give the slash form of the on-disk "a:b.txt".
    EXPECT_EQ(file.Name(), "a/b.txt");
    EXPECT_EQ(file.DisplayName(), "a/b.txt");
    const rt::FolderItem docs = file.Parent();
    EXPECT_EQ(docs.AbsolutePath(), "Disk:Docs:");
    EXPECT_EQ(docs.Child("a/b.txt"), file);
    const rt::FolderItem disk = docs.Parent();
    EXPECT_EQ(disk.AbsolutePath(), "Disk:");
    EXPECT_EQ(disk.Name(), "Disk");
    // The parent chain ends at the volume root, whose Parent is nil.
    EXPECT_TRUE(disk.Parent().IsNil());
}

TEST_F(FolderItemPathTest, ChildRefusesNamesThatLeaveTheFolder)
{
    const rt::FolderItem disk = rt::GetFolderItem("Disk:");
    // Empty, ".", ".." and any name containing a colon give nil. A plain missing name still gives
    // a non-nil item whose Exists is false.
    for (const char* name : {"", ".", "..", "a:b"})
        EXPECT_TRUE(disk.Child(name).IsNil()) << name;
    EXPECT_FALSE(disk.Child("missing").IsNil());
    EXPECT_FALSE(disk.Child("missing").Exists());
    // A file holds no children; nor does a folder that is not there.
    write("Disk/file.txt");
    // Child of an item that is a file, or of a folder that does not exist, is nil.
    EXPECT_TRUE(disk.Child("file.txt").Child("x").IsNil());
    EXPECT_TRUE(disk.Child("missing").Child("x").IsNil());
}

TEST_F(FolderItemPathTest, ShellPathsRefuseDotsAndRelativePaths)
{
    // A shell path containing ".." is refused even though it would lead to an existing volume, and
    // so is a relative path. A trailing slash is accepted, and Data's root maps to "Data:".
    EXPECT_TRUE(rt::GetFolderItem(path("Disk/../Data"), rt::FolderItem::PathModeShell).IsNil());
    EXPECT_TRUE(rt::GetFolderItem("Disk/x", rt::FolderItem::PathModeShell).IsNil());
    EXPECT_EQ(rt::GetFolderItem(path("Data") + "/", rt::FolderItem::PathModeShell).AbsolutePath(), "Data:");
}

TEST_F(FolderItemPathTest, LongestMountPrefixDecides)
{
    mkdir("Disk/Docs/Inner");
    // With Inner mounted inside Disk, the longer mount prefix wins. The folder reached through
    // "Disk:Docs:Inner:" reports itself as "Inner:" and has no parent.
    rt::SetVolumeTable({{"Disk", path("Disk")}, {"Inner", path("Disk/Docs/Inner")}});
    mkdir("Disk/Docs/Inner/deep");
    const rt::FolderItem inner = rt::GetFolderItem("Disk:Docs:Inner:");
    EXPECT_EQ(inner.AbsolutePath(), "Inner:");
    EXPECT_EQ(inner.Name(), "Inner");
    EXPECT_TRUE(inner.Parent().IsNil());
    EXPECT_EQ(rt::GetFolderItem("Inner:deep:").ShellPath(), path("Disk/Docs/Inner/deep"));
}

TEST_F(FolderItemPathTest, VolumesFollowTheTable)
{
    // Valid indices are 0 to VolumeCount() - 1. Indices outside that range give nil rather than
    // throwing.
    EXPECT_EQ(rt::VolumeCount(), 2);
    EXPECT_EQ(rt::Volume(0).Name(), "Disk");
    EXPECT_EQ(rt::Volume(1).AbsolutePath(), "Data:");
    EXPECT_TRUE(rt::Volume(2).IsNil());
    EXPECT_TRUE(rt::Volume(-1).IsNil());
}

TEST(SystemVolumesTest, StartupVolumeIsTheRootFolder)
{
    // Restores the system table. Volume 0 is "/", named by the volume's own name plus a colon, and
    // its "tmp" field maps to /tmp.
    rt::ResetVolumeTable();
    ASSERT_GE(rt::VolumeCount(), 1);
    const rt::FolderItem root = rt::Volume(0);
    EXPECT_EQ(root.ShellPath(), "/");
    EXPECT_EQ(root.AbsolutePath(), root.Name() + ":");
    EXPECT_EQ(rt::GetFolderItem(root.Name() + ":tmp:").ShellPath(), "/tmp");
    EXPECT_TRUE(root.Parent().IsNil());
}

TEST(MountInfoTest, NamesUserMountsByTheirFolder)
{
    // Lines in mountinfo layout, with the mount point in field five and a space escaped as \040.
    // The expected list keeps the root and the given user's mounts under /media and /run/media. It
    // also keeps /mnt/back:up, and leaves out /proc, the tmpfs, another user's mount, /mnt/Photos
    // and the user's bare media folder.
    const std::string mountInfo = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                  "21 27 0:20 / /proc rw - proc proc rw\n"
                                  "28 27 0:25 / /mnt/sandbox/tools/python ro - tmpfs x ro\n"
                                  "29 27 8:17 / /media/alice/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                                  "30 27 8:18 / /run/media/alice/Photos rw - ext4 /dev/sdb2 rw\n"
                                  "31 27 8:19 / /mnt/back:up rw - ext4 /dev/sdc1 rw\n"
                                  "32 27 8:20 / /media/bob/Other rw - ext4 /dev/sdd1 rw\n"
                                  "33 27 8:21 / /mnt/Photos rw - ext4 /dev/sde1 rw\n"
                                  "34 27 8:22 / /media/alice rw - ext4 /dev/sdf1 rw\n";
    // The label is looked up by device major and minor numbers, and only 254:0 has one. Its colon
    // becomes a slash in the name ("Main:Disk" gives "Main/Disk"), just as the mount folder
    // "back:up" gives "back/up".
    const auto label = [](unsigned major, unsigned minor) {
        return major == 254 && minor == 0 ? std::string("Main:Disk") : std::string();
    };
    const std::vector<rt::VolumeMount> expected = {
        {"Main/Disk", "/"},
        {"USB STICK", "/media/alice/USB STICK"},
        {"Photos", "/run/media/alice/Photos"},
        {"back/up", "/mnt/back:up"},
    };
    EXPECT_EQ(rt::files::volumesFromMountInfo(mountInfo, "alice", label), expected);
    // Without a label the start-up volume is "Root".
    EXPECT_EQ(rt::files::volumesFromMountInfo(mountInfo, "alice", nullptr).front().name, "Root");
}

TEST(NilFolderItemTest, EveryMemberThrows)
{
    rt::FolderItem nil;
    // A real root item, so copyTo's throw can only come from the nil receiver.
    rt::FolderItem other = rt::GetFolderItem("/", rt::FolderItem::PathModeShell);
    EXPECT_TRUE(nil.IsNil());
    // A nil item converts to false and equals a default-constructed FolderItem.
    EXPECT_FALSE(static_cast<bool>(nil));
    EXPECT_EQ(nil, rt::FolderItem());
    EXPECT_THROW(nil.Name(), rt::NilObjectException);
    EXPECT_THROW(nil.AbsolutePath(), rt::NilObjectException);
    EXPECT_THROW(nil.Exists(), rt::NilObjectException);
    EXPECT_THROW(nil.Child("a"), rt::NilObjectException);
    EXPECT_THROW(nil.Count(), rt::NilObjectException);
    EXPECT_THROW(nil.TrueItems(), rt::NilObjectException);
    EXPECT_THROW(nil.Parent(), rt::NilObjectException);
    EXPECT_THROW((void)nil.remove(), rt::NilObjectException);
    EXPECT_THROW((void)nil.copyTo(other), rt::NilObjectException);
    EXPECT_THROW((void)rt::TextInputStream::open(nil), rt::NilObjectException);
}

TEST(LastColonName, IsTheLastFieldWithAFoldersFinalColonLeftOut)
{
    // Rows show the folder's final colon dropped, a volume root giving its name, text without a
    // colon returned whole, empty staying empty and a slash kept.
    const std::pair<const char*, const char*> rows[] = {
        {"Disk:Users:Photos:", "Photos"},
        {"Disk:Users:a.txt", "a.txt"},
        {"Disk:", "Disk"},
        {"a.txt", "a.txt"},
        {"", ""},
        {"Disk:x/y", "x/y"},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(rt::LastColonName(path), name) << path;
}

} // namespace

// A colon path and a POSIX path are two types: neither is made from the
// other, nor silently from text, so one cannot be passed where the other is
// meant.
static_assert(!std::is_convertible_v<rt::ColonPath, rt::PosixPath>);
static_assert(!std::is_convertible_v<rt::PosixPath, rt::ColonPath>);
static_assert(!std::is_constructible_v<rt::ColonPath, rt::PosixPath>);
static_assert(!std::is_constructible_v<rt::PosixPath, rt::ColonPath>);
// Plain text does not convert implicitly either; each typed path below is built with an explicit
// constructor.
static_assert(!std::is_convertible_v<std::string, rt::ColonPath>);
static_assert(!std::is_convertible_v<std::string, rt::PosixPath>);

TEST_F(FolderItemPathTest, TypedPathsNameTheSamePlacesAsTheirText)
{
    write("Disk/Docs/a:b.txt");
    // Built explicitly from its text, and it names the same item as that text passed directly.
    const rt::ColonPath colon("Disk:Docs:a/b.txt");
    const rt::FolderItem file = rt::GetFolderItem(colon);
    EXPECT_EQ(file, rt::GetFolderItem(colon.text()));
    EXPECT_EQ(file.colonPath(), colon);
    EXPECT_EQ(file.posixPath(), rt::PosixPath(path("Disk/Docs/a:b.txt")));
    EXPECT_EQ(rt::FolderItem::fromPosix(file.posixPath()), file);
    // PlaceOf gives the POSIX place for a colon path, and an empty optional for a path with a ".."
    // field, matching the nil table rows.
    EXPECT_EQ(rt::ColonPlaces().PlaceOf(colon), file.posixPath());
    EXPECT_FALSE(rt::ColonPlaces().PlaceOf(rt::ColonPath("Disk:..:x")).has_value());
}
