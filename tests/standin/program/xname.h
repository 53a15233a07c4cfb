#pragma once

// The stand-in program's X tests read a window's WM_NAME through xcb.

#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

namespace standintest {

// WM_NAME of `window` as its bytes, "" when it has none.
inline std::string windowName(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string name;
    if (reply)
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

} // namespace standintest
