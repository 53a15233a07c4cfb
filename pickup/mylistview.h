#pragma once

// myListView: the picked-file list, a canvas that overlays the companion
// window (its `Canvas4`) and shows the pick-up box. Hidden until the toolbar
// shows it. This is the part the companion window relies on so far; its
// drawing, scrolling and rows come with the pick-up box itself.

#include <string>

#include "rt/ui/canvas.h"

namespace tovarin {

class myListView : public rt::Canvas {
public:
    myListView(rt::ControlHolder& holder, std::string name, int index = -1);
    ~myListView() override;

    // The list has been scrolled to its end.
    bool endOfScroll = false;
};

} // namespace tovarin
