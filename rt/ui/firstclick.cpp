// Hands a window of ours the click that a window manager took as a focus
// change alone. Some managers grab the buttons on every window they manage
// but the one they focus, and keep the press that lands there for
// themselves (xmonad by default, its clickJustFocuses; bspwm with
// swallow_first_click): the window under the pointer never hears of it. A
// floating window never takes the focus, so under such a manager the first
// click on it after one in the file manager was lost, and nothing told.
//
// The X server tells every button press on the screen as a raw event on
// the root window, to a client of XInput 2.1 or later also while another
// client holds the pointer; selected on Qt's own connection, the raw events
// come in order with our windows' own events. A raw press made while the
// pointer stands in a top-level window of ours, after which neither the
// press reaches a window of ours nor the pointer leaves that window, went to
// a grab on that window itself: X tells no crossing for it, while a grab on
// the root or on a frame (a manager's binding, its drag of a frame, another
// program's menu holding the pointer) takes the pointer out of our window
// first, and so does a drag out of the window. At its raw release rt sends
// that window the press and the release, as the server would have, where
// the events before the press put the pointer (docs/decisions.md, rt/ui,
// "The first click"). What the pointer did while the grab held it is not
// told to us: a drag within the window is handed on as a click.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "rt/ui/uiinternal.h"

namespace rt::detail {
namespace {

// The physical buttons a click is made with (left, middle, right); the
// wheel's steps are no clicks, and no manager takes them as focus.
constexpr std::uint8_t LAST_CLICK_BUTTON = 3;
// Shift, Lock, Control and Mod1 to Mod5 of X's state.
constexpr std::uint16_t MODIFIER_BITS = 0x00ff;

// Adds the raw button events to what Qt's connection has selected on each
// root window for the master devices, keeping what Qt selected there.
// Answers false when the server refuses them (no XInput 2).
bool selectRawButtons(xcb_connection_t* c)
{
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c)); screen.rem;
         xcb_screen_next(&screen)) {
        const xcb_window_t root = screen.data->root;
        std::vector<std::uint32_t> mask(1, 0);
        xcb_input_xi_get_selected_events_reply_t* selected =
            xcb_input_xi_get_selected_events_reply(c, xcb_input_xi_get_selected_events(c, root), nullptr);
        if (!selected)
            return false;
        for (xcb_input_event_mask_iterator_t it = xcb_input_xi_get_selected_events_masks_iterator(selected); it.rem;
             xcb_input_event_mask_next(&it)) {
            if (it.data->deviceid != XCB_INPUT_DEVICE_ALL_MASTER)
                continue;
            const std::uint32_t* words = xcb_input_event_mask_mask(it.data);
            mask.assign(words, words + xcb_input_event_mask_mask_length(it.data));
            if (mask.empty())
                mask.push_back(0);
        }
        std::free(selected);
        mask[0] |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        // The request's mask follows its header directly.
        std::vector<std::uint8_t> request(sizeof(xcb_input_event_mask_t) + mask.size() * sizeof(std::uint32_t));
        auto* header = reinterpret_cast<xcb_input_event_mask_t*>(request.data());
        header->deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        header->mask_len = static_cast<std::uint16_t>(mask.size());
        std::copy(mask.begin(), mask.end(), reinterpret_cast<std::uint32_t*>(header + 1));
        xcb_generic_error_t* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, header));
        const bool refused = error != nullptr;
        std::free(error);
        if (refused)
            return false;
    }
    return true;
}

class FirstClicks final : public QAbstractNativeEventFilter {
public:
    FirstClicks(xcb_connection_t* c, std::uint8_t xiOpcode)
        : m_xiOpcode(xiOpcode)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root)
    {
        readButtonMap(c);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_GE_GENERIC:
            return xiEvent(reinterpret_cast<const xcb_ge_generic_event_t*>(event));
        case XCB_BUTTON_PRESS:
            // Not the presses rt sent itself: another press may wait.
            if (!(event->response_type & 0x80))
                pressReached(reinterpret_cast<const xcb_button_press_event_t*>(event)->detail);
            return false;
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            m_pointer = QPoint(e->root_x, e->root_y);
            return false;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            // EnterNotify and LeaveNotify share one layout.
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            m_pointer = QPoint(e->root_x, e->root_y);
            crossed(e->event, (event->response_type & 0x7f) == XCB_ENTER_NOTIFY, e->mode, e->detail);
            return false;
        }
        case XCB_MAPPING_NOTIFY:
            if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_POINTER)
                if (xcb_connection_t* c = detail::qtConnection())
                    readButtonMap(c);
            return false;
        default:
            return false;
        }
    }

private:
    // A press the window under the pointer may not have heard of.
    struct Pending {
        bool open = false;
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        QPoint at;
        // The modifier keys held (X's state bits).
        std::uint16_t modifiers = 0;
    };

    bool xiEvent(const xcb_ge_generic_event_t* event)
    {
        if (event->extension != m_xiOpcode)
            return false;
        switch (event->event_type) {
        case XCB_INPUT_RAW_BUTTON_PRESS: {
            const auto* e = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
            rawPress(e->detail, e->time);
            // Qt selected none of them: they are ours alone.
            return true;
        }
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<const xcb_input_raw_button_release_event_t*>(event);
            rawRelease(e->detail, e->time);
            return true;
        }
        case XCB_INPUT_BUTTON_PRESS: {
            // Qt also selects the presses of the physical devices, which
            // reach it whoever holds the pointer; only one through a master
            // pointer (its source another device) is the press a window
            // hears.
            const auto* e = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
            if (e->deviceid != e->sourceid)
                pressReached(e->detail);
            return false;
        }
        case XCB_INPUT_MOTION: {
            const auto* e = reinterpret_cast<const xcb_input_motion_event_t*>(event);
            if (e->deviceid != e->sourceid)
                m_pointer = QPoint(e->root_x >> 16, e->root_y >> 16);
            return false;
        }
        case XCB_INPUT_ENTER:
        case XCB_INPUT_LEAVE: {
            // Enter and Leave share one layout.
            const auto* e = reinterpret_cast<const xcb_input_enter_event_t*>(event);
            m_pointer = QPoint(e->root_x >> 16, e->root_y >> 16);
            crossed(e->event, event->event_type == XCB_INPUT_ENTER, e->mode, e->detail);
            return false;
        }
        default:
            return false;
        }
    }

    void rawPress(std::uint32_t physical, xcb_timestamp_t time)
    {
        if (physical < 1 || physical > LAST_CLICK_BUTTON)
            return;
        Pending& p = m_pending[physical];
        p = Pending{};
        xcb_connection_t* c = detail::qtConnection();
        if (m_inside == XCB_WINDOW_NONE || !c)
            return;
        p.open = true;
        p.window = m_inside;
        p.time = time;
        p.at = m_pointer;
        // The keys as they are held now: the press told none, and a key
        // pressed after the last move told us nothing either (it went to the
        // window with the focus).
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_root), nullptr);
        if (pointer)
            p.modifiers = pointer->mask & MODIFIER_BITS;
        std::free(pointer);
    }

    // A press reached a window of ours: no press waits unheard.
    void pressReached(std::uint32_t button)
    {
        if (button >= 1 && button <= LAST_CLICK_BUTTON)
            for (Pending& p : m_pending)
                p.open = false;
    }

    // The press and the release, sent to the window as the server would
    // have delivered them (Qt takes them as any other; its double click
    // counts them), with the times the raw events told.
    void rawRelease(std::uint32_t physical, xcb_timestamp_t time)
    {
        if (physical < 1 || physical > LAST_CLICK_BUTTON || !m_pending[physical].open)
            return;
        const Pending p = m_pending[physical];
        m_pending[physical].open = false;
        const std::uint8_t button = m_buttonMap[physical];
        xcb_connection_t* c = detail::qtConnection();
        if (button < 1 || button > LAST_CLICK_BUTTON || !c)
            return;
        xcb_translate_coordinates_reply_t* inside = xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, m_root, p.window, static_cast<std::int16_t>(p.at.x()),
                                      static_cast<std::int16_t>(p.at.y())),
            nullptr);
        // A window gone meanwhile.
        if (!inside)
            return;
        xcb_button_press_event_t e{};
        e.response_type = XCB_BUTTON_PRESS;
        e.detail = button;
        e.time = p.time;
        e.root = m_root;
        e.event = p.window;
        e.child = XCB_WINDOW_NONE;
        e.root_x = static_cast<std::int16_t>(p.at.x());
        e.root_y = static_cast<std::int16_t>(p.at.y());
        e.event_x = inside->dst_x;
        e.event_y = inside->dst_y;
        e.state = p.modifiers;
        e.same_screen = 1;
        std::free(inside);
        // With no event mask the server delivers it to the window's maker:
        // Qt's own connection.
        xcb_send_event(c, 0, p.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        e.response_type = XCB_BUTTON_RELEASE;
        e.time = time;
        // The state before the release: the button down.
        e.state = static_cast<std::uint16_t>(p.modifiers | (XCB_BUTTON_MASK_1 << (button - 1)));
        xcb_send_event(c, 0, p.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c);
    }

    // The pointer came into or went out of a window: only a top-level window
    // of ours counts, and moves between it and windows inside it do not.
    void crossed(xcb_window_t window, bool enter, std::uint8_t mode, std::uint8_t detail)
    {
        if (!ourTopLevel(window))
            return;
        if (enter) {
            // A grab on our window taken while the pointer stood elsewhere
            // brings the pointer in only as the grab sees it.
            if (mode != XCB_NOTIFY_MODE_GRAB)
                m_inside = window;
            return;
        }
        if (detail == XCB_NOTIFY_DETAIL_INFERIOR || window != m_inside)
            return;
        m_inside = XCB_WINDOW_NONE;
        for (Pending& p : m_pending)
            if (p.window == window)
                p.open = false;
    }

    static bool ourTopLevel(xcb_window_t window)
    {
        const QWidget* w = QWidget::find(static_cast<WId>(window));
        // A pop-up holds the pointer itself while it is open.
        return w && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
    }

    // Raw events tell the physical button; windows hear it as the pointer's
    // mapping makes it (a left-handed mouse swaps 1 and 3).
    void readButtonMap(xcb_connection_t* c)
    {
        for (std::size_t i = 0; i < m_buttonMap.size(); ++i)
            m_buttonMap[i] = static_cast<std::uint8_t>(i);
        xcb_get_pointer_mapping_reply_t* reply =
            xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr);
        if (!reply)
            return;
        const std::uint8_t* map = xcb_get_pointer_mapping_map(reply);
        const int length = xcb_get_pointer_mapping_map_length(reply);
        for (int i = 0; i < length && i + 1 < static_cast<int>(m_buttonMap.size()); ++i)
            m_buttonMap[i + 1] = map[i];
        std::free(reply);
    }

    std::uint8_t m_xiOpcode = 0;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::array<std::uint8_t, LAST_CLICK_BUTTON + 1> m_buttonMap{};
    std::array<Pending, LAST_CLICK_BUTTON + 1> m_pending{};
    // The top-level window of ours the pointer stands in, and where the
    // pointer stood on the screen, as the events before the one handled now
    // told: the pointer may stand elsewhere already when the event is
    // handled.
    xcb_window_t m_inside = XCB_WINDOW_NONE;
    QPoint m_pointer;
};

FirstClicks* g_firstClicks = nullptr;

void dropFirstClicks()
{
    delete g_firstClicks;
    g_firstClicks = nullptr;
}

} // namespace

void watchFirstClicks()
{
    // Once per application object, and only on X.
    if (g_firstClicks || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* c = detail::qtConnection();
    if (!c)
        return;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present || !selectRawButtons(c))
        return;
    g_firstClicks = new FirstClicks(c, xi->major_opcode);
    qApp->installNativeEventFilter(g_firstClicks);
    qAddPostRoutine(dropFirstClicks);
}

} // namespace rt::detail
