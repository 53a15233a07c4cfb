#include "pickup/mylistview.h"

namespace tovarin {

myListView::myListView(rt::ControlHolder& holder, std::string name, int index)
    : rt::Canvas(holder, std::move(name), index)
{
}

myListView::~myListView() = default;

} // namespace tovarin
