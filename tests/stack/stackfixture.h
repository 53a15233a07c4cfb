#pragma once

// The stack list's test fixture: the companion window's fixture (manual
// clock, the stand-in in-process, one volume "Disk" holding Work and
// Work/Sub, settings at their start values), with helpers that fill the
// window's stack list and read its tabs back as records.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stack/mycontainercontrol.h"
#include "tests/companion/fixture.h"

namespace stacktest {

// One tab as the four arrays hold it.
struct Tab {
    std::string name;
    std::string path;
    int mark = 0;
    std::string id;
    bool operator==(const Tab&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Tab& tab)
{
    return out << "{" << tab.name << ", " << tab.path << ", " << tab.mark << ", " << tab.id << "}";
}

class StackTest : public companiontest::CompanionTest {
protected:
    tovarin::myContainerControl& list() { return *window().myContainerControl1; }

    // Replaces the tabs with `tabs`, top first, as AddList builds them
    // (names are worked out from the paths), leaving the top tab current and
    // highlighted.
    void setTabs(const std::vector<Tab>& tabs)
    {
        clearTabs();
        for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
            list().AddList(it->path, it->mark, it->id);
    }

    void clearTabs()
    {
        tovarin::myContainerControl& l = list();
        l.FileNameList.clear();
        l.PathList.clear();
        l.RowTypeMode.clear();
        l.FinderWindowIDList.clear();
    }

    // The tabs, top first; fails when the four arrays differ in length.
    std::vector<Tab> tabs()
    {
        const tovarin::myContainerControl& l = list();
        const std::size_t n = l.PathList.size();
        EXPECT_EQ(l.FileNameList.size(), n);
        EXPECT_EQ(l.RowTypeMode.size(), n);
        EXPECT_EQ(l.FinderWindowIDList.size(), n);
        std::vector<Tab> all;
        for (std::size_t i = 0;
             i < n && i < l.FileNameList.size() && i < l.RowTypeMode.size() && i < l.FinderWindowIDList.size(); ++i)
            all.push_back({l.FileNameList[i], l.PathList[i], l.RowTypeMode[i], l.FinderWindowIDList[i]});
        return all;
    }

    std::vector<std::string> paths() { return list().PathList; }
};

} // namespace stacktest
