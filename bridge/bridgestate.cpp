#include "bridge/bridgestate.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "rt/files/folderitem.h"

namespace bridge {
namespace {

using rt::AppleEvent;
using rt::AppleEventDescriptor;
using rt::AppleEventReply;

constexpr const char* FINDER = standin::FINDER_SIGNATURE;

// A colon path of a volume's root has one colon, at its end.
bool isVolumeRoot(const std::string& colonPath)
{
    return !colonPath.empty() && colonPath.find(':') == colonPath.size() - 1;
}

} // namespace

standin::Bounds ToldBounds(const standin::Bounds& shown, int sidePaneTop)
{
    standin::Bounds told = shown;
    // A window lower than its bars still has bounds with top < bottom.
    told.top = std::min(shown.top + sidePaneTop + COMPANION_FRAME - STANDIN_STRIP, shown.bottom - 1);
    return told;
}

standin::Bounds ShownBounds(const standin::Bounds& told, int sidePaneTop)
{
    standin::Bounds shown = told;
    shown.top = told.top - sidePaneTop - COMPANION_FRAME + STANDIN_STRIP;
    return shown;
}

BridgeState::BridgeState(const FileManagerTraits& traits, Requests& requests)
    : m_traits(traits)
    , m_requests(requests)
    , m_sidebarWidth(traits.defaultSidebarWidth)
{
    m_model.SetFocusSource(&m_focus);
}

rt::AppleEventHandler BridgeState::Handler()
{
    return [this](const AppleEvent& event) { return Handle(event); };
}

std::optional<AppleEventReply> BridgeState::Handle(const AppleEvent& event)
{
    if (event.TargetSignature() == FINDER) {
        if (std::optional<AppleEventReply> answer = request(event))
            return answer;
    }
    return m_service.Handle(event);
}

// The events whose answer is not the model's: the folder of a window whose
// folder is not known or not local, and everything that asks the file
// manager or X to act. Nothing: the model answers.
std::optional<AppleEventReply> BridgeState::request(const AppleEvent& event)
{
    const std::string& c = event.EventClass();
    const std::string& id = event.EventID();
    const rt::AppleEventObjectSpecifier direct = event.ObjectSpecifierParam("----");
    // The window that "window n" names, 0 when none.
    auto windowOf = [this](const rt::AppleEventObjectSpecifier& specifier) -> XId {
        if (specifier.IsNil() || specifier.ObjectClass() != "cwin" || specifier.Form() != "indx"
            || !specifier.Container().IsNil())
            return 0;
        const int index = specifier.Key().IntegerValue();
        const auto& windows = m_model.Windows();
        if (index < 1 || index > static_cast<int>(windows.size()))
            return 0;
        return static_cast<XId>(windows[static_cast<std::size_t>(index - 1)].id);
    };

    if (c == "core" && (id == "getd" || id == "doex") && direct.Form() == "prop"
        && direct.Key().StringValue() == "fvtg") {
        const XId xid = windowOf(direct.Container());
        if (xid == 0)
            return std::nullopt;
        const std::optional<Location> location = LocationOf(xid);
        if (location && location->local && !location->colonPath.empty())
            return std::nullopt;
        // Not known, or not local (trash:, smb:): no path to give.
        if (id == "doex")
            return AppleEventReply::Value(AppleEventDescriptor::Boolean(false));
        return AppleEventReply::Error(standin::ERROR_NO_SUCH_OBJECT);
    }
    if (c == "core" && id == "setd" && direct.Form() == "prop") {
        const XId xid = windowOf(direct.Container());
        if (xid == 0)
            return AppleEventReply::Error(standin::ERROR_NO_SUCH_OBJECT);
        const std::string code = direct.Key().StringValue();
        if (code != "pbnd")
            return AppleEventReply::Error(standin::ERROR_CANNOT_SET); // the sidebar's width, ...
        const AppleEventDescriptor data = event.Param("data");
        if (!data.IsList() || data.Items().size() != 4)
            return AppleEventReply::Error(standin::ERROR_WRONG_DATA);
        const auto& e = data.Items();
        const Record* r = record(xid, false);
        // Tovarin sets the bounds it was told: X is asked for the window's own.
        const standin::Bounds bounds =
            ShownBounds({e[0].IntegerValue(), e[1].IntegerValue(), e[2].IntegerValue(), e[3].IntegerValue()},
                        r ? sidePaneTop(*r) : m_traits.sidePaneTop);
        if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
            return AppleEventReply::Error(standin::ERROR_WRONG_DATA);
        if (!m_requests.MoveWindow(xid, bounds))
            return AppleEventReply::Error(standin::ERROR_EVENT_FAILED);
        return AppleEventReply{};
    }
    if (c == "misc" && id == "actv") {
        if (const XId front = FrontWindow())
            m_requests.Activate(front);
        return AppleEventReply{};
    }
    if (c != standin::SUITE)
        return std::nullopt;

    if (id == "wexi")
        return std::nullopt;
    if (id == "sort")
        return AppleEventReply::Error(standin::ERROR_NOT_HANDLED);
    const std::string path = event.StringParam("path");
    if (path.size() > PATH_MAX)
        return AppleEventReply::Error(standin::ERROR_WRONG_DATA);
    std::string uri;
    if (!path.empty()) {
        const rt::FolderItem item = rt::GetTrueFolderItem(path);
        if (item.IsNil() || !item.Exists())
            return AppleEventReply::Error(standin::ERROR_NO_SUCH_OBJECT);
        uri = FileUri(item.ShellPath());
    }
    if (id == "shwf") {
        const std::string wnid = event.StringParam("wnid");
        XId xid = 0;
        if (wnid.empty()) {
            xid = FrontWindow();
        } else if (wnid.size() <= 10
                   && std::all_of(wnid.begin(), wnid.end(), [](char d) { return d >= '0' && d <= '9'; })) {
            const unsigned long long asked = std::stoull(wnid);
            if (asked <= UINT32_MAX && m_model.WindowExists(static_cast<int>(asked)))
                xid = static_cast<XId>(asked);
        }
        if (xid == 0)
            return AppleEventReply::Error(standin::ERROR_NO_SUCH_OBJECT);
        const AppleEventReply shown = AppleEventReply::Value(AppleEventDescriptor::Integer(static_cast<int>(xid)));
        // No path with view settings keeps the folder; no path with a view
        // mode asks for the computer, which these file managers do not show.
        if (uri.empty())
            return event.HasParam("vset") ? shown : AppleEventReply::Error(standin::ERROR_EVENT_FAILED);
        const Record* r = record(xid, false);
        if (!m_requests.OpenInWindow(xid, r ? r->objectPath : std::string(), uri))
            return AppleEventReply::Error(standin::ERROR_EVENT_FAILED);
        // The file manager shows it some 100 ms later; answered from now on
        // as showing it, so Tovarin's next check sees the folder it opened
        // (and is told of it) in the order the stand-in gives, before any
        // folder the person opens there next.
        if (Record* asked = record(xid, false)) {
            asked->requestedLocation = ParseLocation(uri);
            refresh(xid);
            settle();
        }
        return shown;
    }
    if (uri.empty())
        return AppleEventReply::Error(id == "opnw" ? standin::ERROR_EVENT_FAILED : standin::ERROR_WRONG_DATA);
    bool asked = false;
    if (id == "opnw")
        asked = m_requests.OpenNewWindow(uri);
    else if (id == "revl")
        asked = m_requests.Reveal(uri);
    else if (id == "info")
        asked = m_requests.ShowInfo(uri);
    else
        return AppleEventReply::Error(standin::ERROR_NOT_HANDLED);
    return asked ? AppleEventReply{} : AppleEventReply::Error(standin::ERROR_EVENT_FAILED);
}

BridgeState::Record* BridgeState::record(XId xid, bool create, bool shownByX)
{
    auto it = m_records.find(xid);
    if (it != m_records.end())
        return &it->second;
    if (!create || xid == 0)
        return nullptr;
    if (m_records.size() >= MAX_WINDOWS) {
        // Pushes about windows X does not show never keep out one it shows.
        auto unshown =
            std::find_if(m_records.begin(), m_records.end(), [](const auto& r) { return !r.second.shown; });
        if (!shownByX || unshown == m_records.end())
            return nullptr;
        m_records.erase(unshown);
    }
    Record& r = m_records[xid];
    r.xid = xid;
    return &r;
}

void BridgeState::WindowShown(XId xid, const standin::Bounds& bounds, const std::string& objectPath)
{
    Record* r = record(xid, true, true);
    if (!r)
        return;
    r->bounds = bounds;
    r->objectPath = objectPath;
    if (!r->shown) {
        r->shown = true;
        // Shown while another of the file manager's windows is active, it
        // stays behind that one until X says it is active; otherwise it is
        // the newest window of a file manager not in use, the front one (a
        // file manager does not always take the focus without a window manager).
        if (m_focus.holder == standin::FocusHolder::FileManager && !m_order.empty()) {
            m_order.push_back(xid);
        } else {
            m_order.insert(m_order.begin(), xid);
            m_selectionStale = true;
        }
    }
    refresh(xid);
    settle();
}

void BridgeState::WindowHidden(XId xid)
{
    if (Record* r = record(xid, false))
        r->shown = false;
    forget(xid);
}

void BridgeState::WindowGone(XId xid)
{
    m_records.erase(xid);
    forget(xid);
}

void BridgeState::forget(XId xid)
{
    const bool wasFront = FrontWindow() == xid;
    std::erase(m_order, xid);
    m_model.CloseWindow(static_cast<int>(xid));
    if (wasFront)
        m_selectionStale = true;
    settle();
}

void BridgeState::BoundsChanged(XId xid, const standin::Bounds& bounds)
{
    Record* r = record(xid, false);
    if (!r || r->bounds == bounds)
        return;
    r->bounds = bounds;
    refresh(xid);
    settle();
}

void BridgeState::ActiveChanged(Active who, XId xid)
{
    switch (who) {
    case Active::Nobody:
        m_focus.holder = standin::FocusHolder::Nobody;
        break;
    case Active::OtherProgram:
        m_focus.holder = standin::FocusHolder::OtherProgram;
        break;
    case Active::FileManagerWindow:
        m_focus.holder = standin::FocusHolder::FileManager;
        if (const Record* r = record(xid, false); r && r->shown && FrontWindow() != xid) {
            std::erase(m_order, xid);
            m_order.insert(m_order.begin(), xid);
            m_model.BringToFront(static_cast<int>(xid));
            m_selectionStale = true;
        }
        break;
    }
    settle();
}

void BridgeState::TitleChanged(XId xid, const std::string& title)
{
    if (m_traits.which != FileManager::Thunar && m_traits.which != FileManager::Dolphin)
        return;
    Record* r = record(xid, false);
    if (!r)
        return;
    // "/home/me - Thunar", "/home/me — Dolphin": a full path before the
    // file manager's name. Any other title tells no folder.
    std::optional<Location> location;
    if (!title.empty() && title.front() == '/') {
        std::size_t end = title.rfind(" - ");
        if (const std::size_t dash = title.rfind(" \xE2\x80\x94 "); dash != std::string::npos)
            end = dash;
        const std::string path = end == std::string::npos ? title : title.substr(0, end);
        Location parsed = ParseLocation(FileUri(path));
        if (parsed.local)
            location = std::move(parsed);
    }
    if (r->titleLocation == location)
        return;
    r->titleLocation = std::move(location);
    r->requestedLocation.reset();
    refresh(xid);
    settle();
}

void BridgeState::ExtensionLocation(XId xid, const std::string& uri)
{
    Record* r = record(xid, true);
    if (!r)
        return;
    r->extensionLocation = ParseLocation(uri);
    r->requestedLocation.reset();
    refresh(xid);
    settle();
}

void BridgeState::ExtensionSelection(XId xid, std::vector<std::string> uris)
{
    Record* r = record(xid, true);
    if (!r)
        return;
    if (uris.size() > MAX_SELECTION) {
        std::fprintf(stderr, "TovarinBridge: a selection of %zu items: only the first %zu are kept\n", uris.size(),
                     MAX_SELECTION);
        uris.resize(MAX_SELECTION);
    }
    r->selection = std::move(uris);
    boundSelections(xid);
    if (xid == FrontWindow())
        m_selectionStale = true;
    settle();
}

void BridgeState::boundSelections(XId kept)
{
    std::size_t total = 0;
    for (const auto& [xid, r] : m_records)
        total += r.selection.size();
    if (total <= MAX_SELECTION)
        return;
    // The others' selections go, those of windows X does not show first,
    // then from the back: only the front window's is asked for.
    std::vector<XId> victims;
    for (const auto& [xid, r] : m_records) {
        if (!r.shown)
            victims.push_back(xid);
    }
    victims.insert(victims.end(), m_order.rbegin(), m_order.rend());
    std::size_t dropped = 0;
    for (XId xid : victims) {
        if (total <= MAX_SELECTION)
            break;
        Record& r = m_records.at(xid);
        if (xid == kept || r.selection.empty())
            continue;
        total -= r.selection.size();
        dropped += r.selection.size();
        r.selection.clear();
        r.selection.shrink_to_fit();
    }
    std::fprintf(stderr, "TovarinBridge: %zu selected items of windows behind were dropped, to hold at most %zu\n",
                 dropped, MAX_SELECTION);
}

void BridgeState::ExtensionWindowClosed(XId xid)
{
    if (Record* r = record(xid, false)) {
        r->extensionLocation.reset();
        r->requestedLocation.reset();
        r->selection.clear();
        r->sidePaneTop.reset();
        if (!r->shown)
            m_records.erase(xid);
        else
            refresh(xid);
        if (xid == FrontWindow())
            m_selectionStale = true;
    }
    settle();
}

void BridgeState::ExtensionSidePane(XId xid, int top)
{
    Record* r = record(xid, true);
    if (!r)
        return;
    // A measure beyond any window's bars is no measure.
    const std::optional<int> measured =
        top >= 0 && top <= MAX_SIDE_PANE_TOP ? std::optional<int>(top) : std::nullopt;
    if (r->sidePaneTop == measured)
        return;
    r->sidePaneTop = measured;
    refresh(xid);
    settle();
}

void BridgeState::ExtensionGone()
{
    for (auto it = m_records.begin(); it != m_records.end();) {
        it->second.extensionLocation.reset();
        it->second.requestedLocation.reset();
        it->second.selection.clear();
        it->second.sidePaneTop.reset();
        it = it->second.shown ? std::next(it) : m_records.erase(it);
    }
    m_selectionStale = true;
    refreshAll();
}

void BridgeState::OpenLocations(const std::map<std::string, std::vector<std::string>>& locations)
{
    // Taken apart once here, not at every answer.
    std::map<std::string, std::optional<Location>> before = std::move(m_openLocations);
    m_openLocations.clear();
    for (const auto& [objectPath, uris] : locations)
        m_openLocations[objectPath] =
            uris.size() == 1 ? std::optional<Location>(ParseLocation(uris.front())) : std::nullopt;
    // A window whose folders changed was told by the file manager itself;
    // one whose folders stand as they were (a push about another window,
    // or one sent before the request was carried out) keeps what was asked.
    for (auto& [xid, r] : m_records) {
        if (!r.requestedLocation || r.objectPath.empty())
            continue;
        auto was = before.find(r.objectPath);
        auto now = m_openLocations.find(r.objectPath);
        const bool changed = (was == before.end()) != (now == m_openLocations.end())
                             || (now != m_openLocations.end() && was->second != now->second);
        if (changed && now != m_openLocations.end())
            r.requestedLocation.reset();
    }
    refreshAll();
}

void BridgeState::FileManagerGone()
{
    m_openLocations.clear();
    ExtensionGone();
}

void BridgeState::SetSidebarWidth(int width)
{
    m_sidebarWidth = std::max(0, width);
    refreshAll();
}

XId BridgeState::FrontWindow() const
{
    return m_order.empty() ? 0 : m_order.front();
}

std::optional<Location> BridgeState::LocationOf(XId xid) const
{
    auto it = m_records.find(xid);
    if (it == m_records.end())
        return std::nullopt;
    const Record& r = it->second;
    if (r.requestedLocation)
        return r.requestedLocation;
    // The extension names the active tab; FileManager1 every tab's folder,
    // so only a window of one tab is known from it.
    if (r.extensionLocation)
        return r.extensionLocation;
    if (!r.objectPath.empty()) {
        auto found = m_openLocations.find(r.objectPath);
        if (found != m_openLocations.end() && found->second)
            return found->second;
    }
    return r.titleLocation;
}

void BridgeState::describe(standin::Window& window, const Record& r) const
{
    const std::optional<Location> location = LocationOf(r.xid);
    window.classCode = "cfol";
    window.kind.clear();
    window.target.clear();
    window.name = location ? location->name : std::string();
    if (location && location->local && !location->colonPath.empty()) {
        window.target = location->colonPath;
        window.name = rt::LastColonName(location->colonPath);
        if (isVolumeRoot(location->colonPath)) {
            window.classCode = "cdis";
            window.kind = m_model.Kinds().volume;
        } else {
            window.kind = m_model.Kinds().folder;
        }
    }
    window.bounds = ToldBounds(r.bounds, sidePaneTop(r));
    window.sidebarWidth = m_sidebarWidth;
}

int BridgeState::sidePaneTop(const Record& r) const
{
    return r.sidePaneTop.value_or(m_traits.sidePaneTop);
}

std::vector<std::string> BridgeState::selectionPaths(const Record& r) const
{
    std::vector<std::string> paths;
    for (const std::string& uri : r.selection) {
        const Location item = ParseLocation(uri);
        // An item that is not local is no path: it cannot be picked up.
        if (!item.local)
            continue;
        const std::string colon = rt::FolderItem::fromPosix(item.posixPath).AbsolutePath();
        if (!colon.empty())
            paths.push_back(colon);
    }
    return paths;
}

void BridgeState::refresh(XId xid)
{
    const int id = static_cast<int>(xid);
    auto it = m_records.find(xid);
    if (it == m_records.end() || !it->second.shown) {
        m_model.CloseWindow(id);
        return;
    }
    if (m_model.WindowExists(id)) {
        m_model.UpdateWindow(id, [&](standin::Window& w) { describe(w, it->second); });
        return;
    }
    standin::Window window;
    window.id = id;
    describe(window, it->second);
    m_model.AddWindow(std::move(window));
    // In the model's order as in X's: front first.
    if (FrontWindow() != xid)
        m_model.SendToBack(id);
}

void BridgeState::refreshAll()
{
    for (XId xid : m_order)
        refresh(xid);
    settle();
}

void BridgeState::settle()
{
    if (m_selectionStale) {
        m_selectionStale = false;
        std::vector<std::string> selection;
        if (const XId front = FrontWindow())
            selection = selectionPaths(m_records.at(front));
        if (selection != m_model.Selection())
            m_model.SetSelection(std::move(selection));
    }
    const standin::Window* front = m_model.FrontWindow();
    const XId frontId = front ? static_cast<XId>(front->id) : 0;
    const std::string target = front ? front->target : std::string();
    const standin::Bounds bounds = front ? front->bounds : standin::Bounds{};
    if (frontId != m_toldFront || target != m_toldTarget || !(bounds == m_toldBounds)) {
        m_toldFront = frontId;
        m_toldTarget = target;
        m_toldBounds = bounds;
        tellTovarinChanged();
    }
}

void BridgeState::tellTovarinChanged()
{
    // The program posts Tovarin's change notice here (bridgeprogram.cpp);
    // tests watch the same hook.
    if (m_changeHook)
        m_changeHook();
}

} // namespace bridge
