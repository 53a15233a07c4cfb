#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rt/core/color.h"

namespace rt {

class Picture;
namespace detail {
struct GraphicsAccess;
}

// A drawing context: on a picture (Picture::Graphics), on a control while it
// paints (Canvas::Paint, the Listbox paint hooks). Coordinates are pixels from
// the top-left corner of the surface; rectangles are left, top, width, height;
// text is placed by its baseline. Drawing uses ForeColor; text uses TextFont,
// TextSize (pixels; 0 is the default size) and Bold. Made by rt only.
class Graphics final {
public:
    // Stands for the picture's own width or height in DrawPicture.
    static constexpr int NaturalSize = -10000;

    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const;
    int Height() const;

    Color ForeColor() const { return m_foreColor; }
    void SetForeColor(Color color) { m_foreColor = color; }
    // A family name; "System" (or "") is the system font, and a family that is
    // not installed falls back to it (see docs/platform.md).
    const std::string& TextFont() const { return m_textFont; }
    void SetTextFont(std::string family) { m_textFont = std::move(family); }
    int TextSize() const { return m_textSize; }
    void SetTextSize(int pixels) { m_textSize = pixels; }
    bool Bold() const { return m_bold; }
    void SetBold(bool bold) { m_bold = bold; }

    void FillRect(int x, int y, int width, int height);
    // A one-pixel outline inside the rectangle.
    void DrawRect(int x, int y, int width, int height);
    // Corners are quarter ovals `arcWidth` wide and `arcHeight` high.
    void FillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);
    void DrawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);
    void FillOval(int x, int y, int width, int height);
    void DrawOval(int x, int y, int width, int height);
    // Both end points are drawn.
    void DrawLine(int x1, int y1, int x2, int y2);
    // The polygon through the points, in order.
    void FillPolygon(const std::vector<std::pair<int, int>>& points);

    // Text with its baseline at y. With a width above 0 the text wraps to that
    // width, or, with `condense`, stays on one line shortened with an ellipsis.
    void DrawString(const std::string& text, int x, int y, int width = 0, bool condense = false);
    int StringWidth(const std::string& text) const;
    int TextHeight() const;
    int TextAscent() const;

    // Draws `picture` with its mask. The destination is (x, y, destWidth,
    // destHeight), the source (srcX, srcY, srcWidth, srcHeight) of the picture;
    // NaturalSize in any size stands for the picture's own width or height.
    // A null picture raises NilObjectException.
    void DrawPicture(const std::shared_ptr<Picture>& picture, int x, int y, int destWidth = NaturalSize,
                     int destHeight = NaturalSize, int srcX = 0, int srcY = 0, int srcWidth = NaturalSize,
                     int srcHeight = NaturalSize);

private:
    friend struct detail::GraphicsAccess;
    struct Impl;
    explicit Graphics(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
    Color m_foreColor;
    std::string m_textFont = "System";
    int m_textSize = 0;
    bool m_bold = false;
};

} // namespace rt
