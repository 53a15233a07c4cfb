// Installing TovarinHelper into the running bundle and keeping the hand-off
// folder empty (docs/app.md, "Installation").

#include "app/core/appcore.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "app/common/handoff.h"
#include "app/core/failurelog.h"
#include "rt/core/thread.h"
#include "rt/files/copyengine.h"
#include "rt/files/file.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"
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

// The size of the helper's program in the bundle `bundle` of the open
// folder `folder`, its folders and the program taken as they stand, aliases
// never followed; nothing when there is no such regular file.
std::optional<off_t> programSize(const rt::Folder& folder, const std::string& bundle)
{
    auto current = folder.enter(bundle);
    for (const char* name : HELPER_PROGRAM_FOLDERS) {
        if (!current)
            return std::nullopt;
        current = current.value().enter(name);
    }
    if (!current)
        return std::nullopt;
    const auto seen = current.value().look(HELPER_PROGRAM);
    if (!seen || !S_ISREG(seen.value().st_mode))
        return std::nullopt;
    return seen.value().st_size;
}

// The same for the bundle at the POSIX path `bundle`, whose folder is
// opened as its path leads now.
std::optional<off_t> programSize(const std::string& bundle)
{
    const auto folder = rt::Folder::open(rt::parentPath(bundle));
    return folder ? programSize(folder.value(), rt::baseName(bundle)) : std::nullopt;
}

// Whether the copy installed in the open folder `agent` holds its program,
// not empty. A copy made by an earlier build may differ in size from the
// source: the build takes it out when it rebuilds the helper.
bool holdsItsProgram(const rt::Folder& agent)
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
void removeLeftovers(const rt::Folder& agent)
{
    auto entries = agent.list();
    if (!entries)
        return;
    for (const rt::FolderEntry& entry : entries.value()) {
        if (!isOurs(entry.name, STAGING_NAME) && !isOurs(entry.name, DISCARDED_NAME))
            continue;
        (void)agent.removeTree(entry.name, {.giveWriteBack = true});
    }
}

} // namespace

void AppCore::CleanupTempFolder()
{
    const rt::FolderItem temporary = rt::TemporaryFolder();
    if (temporary.IsNil())
        return;
    const auto parent = rt::Folder::open(temporary.posixPath());
    if (!parent)
        return;
    const rt::Folder& holder = parent.value();
    const std::string name = shared::HAND_OFF_FOLDER_NAME;
    // Something that is not a real folder under the name (a file, an alias)
    // gives way to one: the private folder is ours alone, and an alias is
    // removed, never followed.
    const auto seen = holder.look(name);
    if (seen && !S_ISDIR(seen.value().st_mode)) {
        if (!holder.remove(name))
            return;
    }
    if (!holder.holds(name)) {
        (void)holder.makeFolder(name, 0777);
        return;
    }
    const auto folder = holder.enter(name);
    if (!folder)
        return;
    const auto entries = folder.value().list();
    if (!entries)
        return;
    // Every entry on its own, aliases never followed: one that cannot be
    // deleted stays, the others still go (docs/decisions.md, "Emptying the
    // hand-off folder").
    for (const rt::FolderEntry& entry : entries.value()) {
        (void)folder.value().removeTree(entry.name, {});
        rt::Yield();
    }
}

void AppCore::InitHelperApp()
{
    // Logged with its reason: a launch later tells only that no helper is
    // installed (docs/decisions.md, "Every reason kept").
    if (const rt::Result<void> installed = InstallHelperApp(); !installed)
        LogFailure("TovarinHelper's installation", installed.error().message);
}

rt::Result<void> AppCore::InstallHelperApp()
{
    // The running bundle's Contents folder, which holds the executable's
    // folder MacOS. A program that lies in no bundle installs nothing.
    const rt::FolderItem bundle = rt::BundleFolder();
    const rt::FolderItem contents = bundle.IsNil() ? rt::FolderItem() : bundle.Child("Contents");
    if (contents.IsNil())
        return {};
    rt::FolderItem agentItem = contents.Child(AGENT_FOLDER);
    if (agentItem.IsNil())
        return rt::Error{contents.ShellPath() + ": no place for " + AGENT_FOLDER, ENOENT};
    const auto contentsFolder = rt::Folder::open(contents.posixPath());
    if (!contentsFolder)
        return contentsFolder.error();
    // Starts that meet here each try to make it; one that lost that race
    // finds the folder another start made.
    const rt::Result<void> made = contentsFolder.value().makeFolder(AGENT_FOLDER, 0777);
    if (!made && made.error().code != EEXIST)
        return made;
    helperApp = agentItem.Child(HELPER_BUNDLE);
    if (helperApp.IsNil())
        return rt::Error{agentItem.ShellPath() + ": no place for " + HELPER_BUNDLE, ENOENT};

    const rt::FolderItem sourceFolder = rt::GetFolderItem("");
    const rt::FolderItem helperFolder =
        sourceFolder.IsNil() ? rt::FolderItem() : sourceFolder.Child(HELPER_SOURCE_FOLDER);
    const rt::FolderItem source = helperFolder.IsNil() ? rt::FolderItem() : helperFolder.Child(HELPER_BUNDLE);
    if (source.IsNil() || !source.Exists())
        return {}; // nothing to install; helperApp still names the place
    const std::optional<off_t> sourceSize = programSize(source.ShellPath());
    if (!sourceSize)
        return {}; // a source without its program would install a useless copy

    const auto opened = rt::Folder::open(agentItem.posixPath());
    if (!opened)
        return opened.error();
    const rt::Folder& agent = opened.value();
    if (holdsItsProgram(agent))
        return {}; // the usual start looks and goes on

    // Every installing start holds the lock on the lock file for as long as
    // it works in Agent, so the one that holds it knows that whatever
    // staging folder stands there is left from a start that died. Starts
    // wait for each other here; the first installs, the others find its
    // copy whole. The lock file stays (removing it would let two starts
    // lock two different files).
    const auto lock = agent.openItem(LOCK_FILE, rt::OpenAs::OpenOrMake);
    if (!lock)
        return lock.error();
    if (const rt::Result<void> locked = lock.value().lock(); !locked)
        return locked;
    if (holdsItsProgram(agent))
        return {};
    removeLeftovers(agent);

    // An installed copy without its program (an empty folder, a torn copy,
    // anything else under the name) is set aside under a name of ours and
    // removed, then installed anew.
    if (agent.holds(HELPER_BUNDLE)) {
        const std::string aside = rt::temporaryName(std::string(DISCARDED_NAME) + ".");
        if (const rt::Result<void> setAside = agent.renameNoReplace(HELPER_BUNDLE, agent, aside); !setAside)
            return setAside;
        (void)agent.removeTree(aside, {.giveWriteBack = true});
    }

    // Copy into a staging folder of this start's own, check the copy whole,
    // mark it as an agent, then rename it into place, never over anything:
    // the name TovarinHelper.app only ever stands for a whole, marked copy
    // (docs/app.md, "Installation"). Should another start have put one
    // there meanwhile, that one stays and this start uses it.
    const std::string stagingName = rt::temporaryName(std::string(STAGING_NAME) + ".");
    if (const rt::Result<void> madeStaging = agent.makeFolder(stagingName, 0700); !madeStaging)
        return madeStaging;
    auto staging = agent.enter(stagingName);
    const auto sourceHolder = rt::Folder::open(helperFolder.posixPath());
    rt::Result<void> installed = !staging        ? rt::Result<void>(staging.error())
                                 : !sourceHolder ? rt::Result<void>(sourceHolder.error())
                                                 : rt::Result<void>();
    if (installed) {
        const auto into = std::make_shared<const rt::Folder>(std::move(staging.value()));
        rt::engine::Target target;
        target.folder = into->path();
        target.names = [](int n) { return n == 0 ? std::string(HELPER_BUNDLE) : std::string(); };
        target.opened = into;
        const rt::Result<std::string> copied =
            rt::engine::CopyItem(sourceHolder.value(), HELPER_BUNDLE, target, {});
        if (!copied) {
            installed = copied.error();
        } else if (programSize(*into, HELPER_BUNDLE) != sourceSize
                   || programSize(sourceHolder.value(), HELPER_BUNDLE) != sourceSize) {
            installed = rt::Error{source.ShellPath() + ": changed while it was copied; not installed", EAGAIN};
        } else {
            SaveBundlePlist(rt::FolderItem::fromPosix(into->pathOf(HELPER_BUNDLE), true));
            const rt::Result<void> placed = into->renameNoReplace(HELPER_BUNDLE, agent, HELPER_BUNDLE);
            // Another start that put its copy there meanwhile installed it.
            if (!placed && placed.error().code != EEXIST)
                installed = placed;
        }
    }
    (void)agent.removeTree(stagingName, {.giveWriteBack = true});
    return installed;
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
