// Installing TovarinHelper into the running bundle and keeping the hand-off
// folder empty (docs/app.md, "Installation").

#include "app/core/appcore.h"

#include <vector>

#include "app/common/handoff.h"
#include "rt/core/thread.h"
#include "rt/files/specialfolders.h"
#include "rt/text/strings.h"

namespace tovarin {

namespace {

constexpr const char* AGENT_FOLDER = "Agent";
constexpr const char* HELPER_BUNDLE = "TovarinHelper.app";
constexpr const char* HELPER_SOURCE_FOLDER = "helper";
// Where a copy is put together before it takes its name: a folder of our
// own in Agent, emptied before each installation, so whatever an
// interrupted one left there goes with it.
constexpr const char* STAGING_FOLDER = ".TovarinHelper.installing";

// Deletes one entry of a folder: a real folder with its contents (aliases
// inside are removed, never followed), anything else itself.
rt::Result<void> deleteEntry(const rt::FolderItem& item)
{
    if (item.Directory())
        return item.removeTree();
    return item.remove();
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
    if (!agent.Exists() && !agent.createFolder())
        return;

    helperApp = agent.Child(HELPER_BUNDLE);
    if (helperApp.IsNil() || helperApp.Exists())
        return; // an installed copy is never examined, updated or replaced

    const rt::FolderItem sourceFolder = rt::GetFolderItem("");
    const rt::FolderItem helperFolder =
        sourceFolder.IsNil() ? rt::FolderItem() : sourceFolder.Child(HELPER_SOURCE_FOLDER);
    const rt::FolderItem source = helperFolder.IsNil() ? rt::FolderItem() : helperFolder.Child(HELPER_BUNDLE);
    if (source.IsNil() || !source.Exists())
        return; // nothing to install; helperApp still names the place

    // Copy under a temporary name, mark as an agent, then rename into place:
    // the name TovarinHelper.app only ever stands for a whole, marked copy
    // (docs/decisions.md, "Installing the helper").
    rt::FolderItem staging = agent.TrueChild(STAGING_FOLDER);
    if (staging.IsNil())
        return;
    if (staging.Exists() && !deleteEntry(staging))
        return;
    if (!staging.createFolder())
        return;
    const rt::FolderItem copy = staging.TrueChild(HELPER_BUNDLE);
    if (source.copyTo(staging) && !copy.IsNil() && copy.Exists()) {
        SaveBundlePlist(copy);
        (void)copy.moveTo(helperApp);
    }
    (void)deleteEntry(staging);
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
