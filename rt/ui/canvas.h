#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rt/ui/control.h"

namespace rt {

class Graphics;
class Picture;

// A control the program draws. On each repaint the holder's background shows
// through, the Backdrop picture (shared, with its mask) is drawn at its
// natural size at the top-left corner, then Paint runs. The mouse protocol is
// the Control's: a press answered true brings MouseDrag and MouseUp even
// outside the canvas; answered false, the press is dropped. MouseMove comes
// with no button down, MouseEnter and MouseExit when the pointer crosses the
// edge, MouseWheel with the pointer and the steps (deltaY above 0 scrolls
// towards the end); a wheel answered false goes on to what lies beneath.
class Canvas : public Control {
public:
    Canvas(ControlHolder& holder, std::string name, int index = -1);
    ~Canvas() override;

    const std::shared_ptr<Picture>& Backdrop() const { return m_backdrop; }
    void SetBackdrop(std::shared_ptr<Picture> picture);
    // Kept for the framework's property; the holder's background always
    // shows beneath the canvas.
    bool EraseBackground() const { return m_eraseBackground; }
    void SetEraseBackground(bool erase) { m_eraseBackground = erase; }

    std::function<void(Graphics& g)> Paint;
    std::function<bool(int x, int y, int deltaX, int deltaY)> MouseWheel;

private:
    std::shared_ptr<Picture> m_backdrop;
    bool m_eraseBackground = true;
};

} // namespace rt
