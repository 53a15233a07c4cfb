// The slow timer, which decides whether tracking may run, and the check of
// the mounted volumes (docs/app.md, "The slow timer").

#include "app/core/appcore.h"

#include <algorithm>

#include "app/core/companionwindow.h"
#include "app/core/timers.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/core/application.h"
#include "rt/core/thread.h"
#include "rt/files/folderitem.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// The fast timer's period in milliseconds, set each time tracking stops.
constexpr int START_PERIOD_MS = 500;

} // namespace

void AppCore::MyMainTimerAction()
{
    // Shared by the preference-mode branch and the not-frontmost branch: tracking stops, the
    // companion window hides, and the fast timer, when it exists, goes back to its start period.
    const auto stopTracking = [this] {
        gFinderFrontFlg = false;
        Window1().Hide();
        if (myTimer1)
            myTimer1->SetPeriod(START_PERIOD_MS);
    };
    if (preferenceMode) {
        stopTracking();
    } else if (finder::FinderAE::CkFinderFrontAE()) {
        // With syncing set to "NO", tracking stays off but the companion window is still kept
        // shown.
        if (preference::SyncFinderState != "NO") {
            gFinderFrontFlg = true;
        } else {
            gFinderFrontFlg = false;
            Window1().SetVisible(true);
        }
    } else {
        stopTracking();
    }
}

void AppCore::CkVolumeList()
{
    const int last = rt::VolumeCount() - 1;
    // A different count is a change at once: three stored names against four volumes gives 2 != 3.
    bool changed = static_cast<int>(volumeList.size()) - 1 != last;
    for (int i = 0; i <= last; ++i) {
        const rt::FolderItem volume = rt::Volume(i);
        const std::string name = volume.IsNil() ? std::string() : volume.Name();
        // With equal counts, a volume that left shows up as another volume's name missing from the
        // list.
        if (std::find(volumeList.begin(), volumeList.end(), name) == volumeList.end())
            changed = true;
        rt::Yield();
    }
    if (!changed)
        return;

    // Rebuilt in volume order before the window reads it.
    volumeList.clear();
    for (int i = 0; i <= last; ++i) {
        const rt::FolderItem volume = rt::Volume(i);
        volumeList.push_back(volume.IsNil() ? std::string() : volume.Name());
        rt::Yield();
    }
    CompanionWindow& window = Window1();
    window.ShowVolumeList();
    window.SetPopupMenu();
    const std::string path = finder::TextEncodModule::UTF16toUTF8(finder::selectPathAS({}));
    window.OpenDirectory(path, false);
    if (window.DirectorySectionOpen()) {
        // Pending events run before the tree refresh; with no application instance, that step is
        // skipped.
        if (rt::Application* app = rt::Application::Instance())
            app->DoEvents(-1);
        window.RefreshFolderTree();
    }
}

} // namespace tovarin
