/*
 * Copies a rectangle of the first X screen's root window into 0x00RRGGBB pixels, or returns only
 * an error text. The steps run in order: ask whether the server can be reached, connect, cut the
 * rectangle to the screen, request a Z-pixmap image, check its length, then copy it. Each failure
 * after the connection disconnects, frees any reply it got, and leaves width, height and pixels at
 * their defaults.
 */
#include "xgrab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "rt/core/xserver.h"

namespace xshot {

Grab GrabScreen(const std::string& display, int left, int top, int width, int height)
{
    Grab grab;
    // Why the server cannot be had, in one line with what to do.
    grab.error = rt::XServerProblem(display);
    if (!grab.error.empty())
        return grab;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        grab.error = "cannot connect to the X display";
        return grab;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A left or top past the edge clamps to the edge, so the size computed below becomes 0 and is
    // refused at the check further down.
    left = std::clamp(left, 0, static_cast<int>(screen->width_in_pixels));
    top = std::clamp(top, 0, static_cast<int>(screen->height_in_pixels));
    // Example: on a 1920-pixel-wide screen, left 1800 with width 300 reaches 2100, so width
    // becomes 1920 - 1800 = 120.
    if (width <= 0 || left + width > screen->width_in_pixels)
        width = screen->width_in_pixels - left;
    if (height <= 0 || top + height > screen->height_in_pixels)
        height = screen->height_in_pixels - top;
    // Fewer than 24 bits would not give the 4 bytes per pixel that the copy loop reads.
    if (width <= 0 || height <= 0 || screen->root_depth < 24) {
        xcb_disconnect(c);
        grab.error = "nothing to grab (empty rectangle or a screen of fewer than 24 bits)";
        return grab;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(left),
                      static_cast<int16_t>(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
        &error);
    if (!image || error) {
        std::free(error);
        std::free(image);
        xcb_disconnect(c);
        grab.error = "the X server gave no image";
        return grab;
    }
    // A 24- or 32-bit screen sends 4 bytes per pixel, blue first, in rows of
    // exactly `width` pixels.
    const int length = xcb_get_image_data_length(image);
    // This guarantees the loop below stays inside the reply's data.
    if (length < width * height * 4) {
        std::free(image);
        xcb_disconnect(c);
        grab.error = "the X server sent a pixel format this tool does not read";
        return grab;
    }
    const uint8_t* data = xcb_get_image_data(image);
    grab.width = width;
    grab.height = height;
    grab.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < grab.pixels.size(); ++i) {
        std::uint32_t p = 0;
        std::memcpy(&p, data + i * 4, 4);
        // Keeps the low three bytes and drops the fourth.
        grab.pixels[i] = p & 0x00FFFFFFu;
    }
    std::free(image);
    xcb_disconnect(c);
    return grab;
}

} // namespace xshot
