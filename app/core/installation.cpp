// Installing TovarinHelper into the running bundle and keeping the hand-off
// folder empty (docs/app.md, "Installation").

#include "app/core/appcore.h"

#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/common/handoff.h"
#include "rt/core/thread.h"
#include "rt/files/posixio.h"
#include "rt/files/specialfolders.h"
#include "rt/text/strings.h"

namespace tovarin {

namespace {

constexpr const char* AGENT_FOLDER = "Agent";
constexpr const char* HELPER_BUNDLE = "TovarinHelper.app";
constexpr const char* HELPER_SOURCE_FOLDER = "helper";
// The helper's program inside its bundle: an installed copy counts when it
// holds the program; a new copy is whole when its program is as large as
// the source's.
constexpr const char* HELPER_PROGRAM_FOLDERS[] = {"Contents", "MacOS"};
constexpr const char* HELPER_PROGRAM = "TovarinHelper";
// Where each start puts its copy together before it takes its name: a
// folder of that start's own in Agent, under a random name.
// Its name is STAGING_NAME, a dot and random digits (earlier builds staged
// in STAGING_NAME itself).
constexpr const char* STAGING_NAME = ".TovarinHelper.installing";
// The name an unwhole installed copy is set aside under before it goes:
// DISCARDED_NAME, a dot and random digits (the build uses it too).
constexpr const char* DISCARDED_NAME = ".TovarinHelper.discarded";
// Held by each start while it installs (see InitHelperApp).
constexpr const char* LOCK_FILE = ".TovarinHelper.lock";

// Deletes one entry of a folder: a real folder with its contents (aliases
// inside are removed, never followed), anything else itself.
rt::Result<void> deleteEntry(const rt::FolderItem& item)
{
    if (item.Directory())
        return item.removeTree();
    return item.remove();
}

// The size of the helper's program in the bundle `bundle` (relative to the
// open folder `folder`), its folders and the program taken as they stand,
// aliases never followed; nothing when there is no such regular file.
std::optional<off_t> programSize(int folder, const std::string& bundle)
{
    int current = ::openat(folder, bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const char* name : HELPER_PROGRAM_FOLDERS) {
        if (current < 0)
            return std::nullopt;
        const int next = ::openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    if (current < 0)
        return std::nullopt;
    struct stat st {};
    const bool found = ::fstatat(current, HELPER_PROGRAM, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    ::close(current);
    if (!found)
        return std::nullopt;
    return st.st_size;
}

// Whether the copy installed in the open folder `agent` holds its program,
// not empty. A copy made by an earlier build may differ in size from the
// source: the build takes it out when it rebuilds the helper.
bool holdsItsProgram(int agent)
{
    const std::optional<off_t> size = programSize(agent, HELPER_BUNDLE);
    return size && *size > 0;
}

// Whether `name` is `ours` or `ours` with a dot and more after it.
bool isOurs(const std::string& name, const std::string& ours)
{
    return name == ours || (name.size() > ours.size() + 1 && name.rfind(ours + ".", 0) == 0);
}

// Removes what starts that died left in Agent: their staging folders and
// set-aside copies, known by the names only this code gives. Called with the
// lock held, when no living start has a staging folder there.
void removeLeftovers(int agent, const std::string& agentPath)
{
    auto entries = rt::readFolder(agent, agentPath);
    if (!entries)
        return;
    for (const rt::FolderEntry& entry : entries.value()) {
        if (!isOurs(entry.name, STAGING_NAME) && !isOurs(entry.name, DISCARDED_NAME))
            continue;
        (void)rt::removeTreeAt({agent, entry.name, agentPath + "/" + entry.name}, {.giveWriteBack = true});
    }
}

} // namespace

void AppCore::CleanupTempFolder()
{
    const rt::FolderItem temporary = rt::TemporaryFolder();
    if (temporary.IsNil())
        return;
    rt::FolderItem folder = temporary.TrueChild(shared::HAND_OFF_FOLDER_NAME);
    if (folder.IsNil())
        return;
    // Something that is not a real folder under the name (a file, an alias)
    // gives way to one: the private folder is ours alone, and an alias is
    // removed, never followed.
    if (folder.Exists() && (folder.Alias() || !folder.Directory())) {
        if (!folder.remove())
            return;
    }
    if (!folder.Exists()) {
        (void)folder.createFolder();
        return;
    }

    // Every entry on its own: one that cannot be deleted stays, the others
    // still go (docs/decisions.md, "Emptying the hand-off folder").
    std::vector<rt::FolderItem> entries;
    const int count = folder.Count();
    for (int i = 1; i <= count; ++i) {
        rt::FolderItem entry = folder.TrueItem(i);
        if (!entry.IsNil())
            entries.push_back(entry);
    }
    for (const rt::FolderItem& entry : entries) {
        (void)deleteEntry(entry);
        rt::Yield();
    }
}

void AppCore::InitHelperApp()
{
    // The running bundle's Contents folder, which holds the executable's
    // folder MacOS. A program that lies in no bundle installs nothing.
    const rt::FolderItem bundle = rt::BundleFolder();
    const rt::FolderItem contents = bundle.IsNil() ? rt::FolderItem() : bundle.Child("Contents");
    if (contents.IsNil())
        return;
    rt::FolderItem agent = contents.Child(AGENT_FOLDER);
    if (agent.IsNil())
        return;
    // Starts that meet here each try to make it; one that lost that race
    // finds the folder another start made.
    if (!agent.Exists() && !agent.createFolder() && !agent.Directory())
        return;

    helperApp = agent.Child(HELPER_BUNDLE);
    if (helperApp.IsNil())
        return;

    const rt::FolderItem sourceFolder = rt::GetFolderItem("");
    const rt::FolderItem helperFolder =
        sourceFolder.IsNil() ? rt::FolderItem() : sourceFolder.Child(HELPER_SOURCE_FOLDER);
    const rt::FolderItem source = helperFolder.IsNil() ? rt::FolderItem() : helperFolder.Child(HELPER_BUNDLE);
    if (source.IsNil() || !source.Exists())
        return; // nothing to install; helperApp still names the place
    const std::optional<off_t> sourceSize = programSize(AT_FDCWD, source.ShellPath());
    if (!sourceSize)
        return; // a source without its program would install a useless copy

    const std::string agentPath = agent.ShellPath();
    const rt::UniqueFd agentFd(::open(agentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!agentFd.valid())
        return;
    if (holdsItsProgram(agentFd.get()))
        return; // the usual start looks and goes on

    // Every installing start holds the lock on the lock file for as long as
    // it works in Agent, so the one that holds it knows that whatever
    // staging folder stands there is left from a start that died. Starts
    // wait for each other here; the first installs, the others find its
    // copy whole. The lock file stays (removing it would let two starts
    // lock two different files).
    const rt::UniqueFd lock(::openat(agentFd.get(), LOCK_FILE, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.valid())
        return;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return;
    if (holdsItsProgram(agentFd.get()))
        return;
    removeLeftovers(agentFd.get(), agentPath);

    // An installed copy without its program (an empty folder, a torn copy,
    // anything else under the name) is set aside under a name of ours and
    // removed, then installed anew.
    struct stat installed {};
    if (::fstatat(agentFd.get(), HELPER_BUNDLE, &installed, AT_SYMLINK_NOFOLLOW) == 0) {
        const std::string aside = rt::temporaryName(std::string(DISCARDED_NAME) + ".");
        if (rt::renameNoReplaceAt(agentFd.get(), HELPER_BUNDLE, agentFd.get(), aside) != 0)
            return;
        (void)rt::removeTreeAt({agentFd.get(), aside, agentPath + "/" + aside}, {.giveWriteBack = true});
    }

    // Copy into a staging folder of this start's own, check the copy whole,
    // mark it as an agent, then rename it into place, never over anything:
    // the name TovarinHelper.app only ever stands for a whole, marked copy
    // (docs/app.md, "Installation"). Should another start have put one
    // there meanwhile, that one stays and this start uses it.
    const std::string stagingName = rt::temporaryName(std::string(STAGING_NAME) + ".");
    if (::mkdirat(agentFd.get(), stagingName.c_str(), 0700) != 0)
        return;
    const std::string stagingPath = agentPath + "/" + stagingName;
    const rt::FolderItem staging = rt::FolderItem::fromPosix(stagingPath, true);
    const rt::FolderItem copy = staging.TrueChild(HELPER_BUNDLE);
    const std::string copyPath = stagingPath + "/" + HELPER_BUNDLE;
    if (source.copyTo(staging) && !copy.IsNil() && programSize(AT_FDCWD, copyPath) == sourceSize
        && programSize(AT_FDCWD, source.ShellPath()) == sourceSize) {
        SaveBundlePlist(copy);
        const rt::UniqueFd stagingFd(
            ::openat(agentFd.get(), stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (stagingFd.valid())
            (void)rt::renameNoReplaceAt(stagingFd.get(), HELPER_BUNDLE, agentFd.get(), HELPER_BUNDLE);
    }
    (void)rt::removeTreeAt({agentFd.get(), stagingName, stagingPath}, {.giveWriteBack = true});
}

void AppCore::SaveBundlePlist(const rt::FolderItem& bundle)
{
    if (bundle.IsNil())
        return;
    // The copy's own entries, aliases not followed: an alias copied from the
    // source bundle (Contents, or Info.plist itself) leads out of the copy,
    // and the edit is made only to a file inside it.
    const rt::FolderItem contents = bundle.TrueChild("Contents");
    if (contents.IsNil() || contents.Alias())
        return;
    const rt::FolderItem plist = contents.TrueChild("Info.plist");
    if (plist.IsNil() || !plist.Exists() || plist.Alias())
        return;
    auto input = rt::TextInputStream::open(plist);
    if (!input)
        return;
    std::string text = input.value()->ReadAll();
    const bool readFailed = input.value()->ReadError();
    input.value()->Close();
    if (readFailed)
        return;

    if (text.find("<key>NSUIElement</key>") != std::string::npos)
        return;
    if (text.find("<key>WindowState</key>") != std::string::npos) {
        text = rt::Replace(text, "<key>WindowState</key>",
                           "<key>NSUIElement</key>\n\t<string>1</string>\n\t<key>WindowState</key>");
    } else if (text.find("<key>CFBundleVersion</key>") != std::string::npos) {
        text = rt::Replace(text, "   <key>CFBundleVersion</key>",
                           "   <key>LSUIElement</key>\n   <string>1</string>\n      <key>CFBundleVersion</key>");
    }

    // Written whole through a temporary file renamed over the old one.
    auto output = rt::TextOutputStream::create(plist);
    if (!output)
        return;
    output.value()->WriteLine(text);
    if (!output.value()->Close())
        return;
    rt::FolderItem written = plist;
    written.SetMacCreator("????");
    written.SetMacType("TEXT");
}

} // namespace tovarin
