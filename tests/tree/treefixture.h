#pragma once

// The folder tree's test fixture: the companion window's fixture (manual
// clock, the stand-in in-process, pictures, settings at their start values)
// with two volumes, "Disk" and "Data", each a temp folder, no keys held, and
// helpers that read the tree's rows, run the workers to their end and list
// what was sent to the file manager.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/workers.h"
#include "rt/core/thread.h"
#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "rt/ui/controls.h"
#include "rt/ui/keyboard.h"
#include "rt/ui/listbox.h"
#include "tests/companion/fixture.h"

namespace treetest {

class TreeTest : public companiontest::CompanionTest {
protected:
    void SetUp() override
    {
        CompanionTest::SetUp();
        rt::SetVolumeTable({{"Disk", m_disk.path().string()}, {"Data", m_data.path().string()}});
        rt::Keyboard::Inject(rt::KeyState{});
    }

    void TearDown() override
    {
        rt::Keyboard::Inject(std::nullopt);
        CompanionTest::TearDown();
    }

    // The window, opened on the volume list with nothing selected.
    tovarin::Window1& tree()
    {
        tovarin::Window1& w = window();
        finishWorkers();
        return w;
    }

    rt::Listbox& list() { return *window().ListBox1; }

    // Column 1 (the path) of every row, in order.
    std::vector<std::string> rowPaths()
    {
        std::vector<std::string> paths;
        for (int row = 0; row < list().ListCount(); ++row)
            paths.push_back(list().Cell(row, tovarin::TREE_COLUMN_PATH));
        return paths;
    }

    // The row carrying `path`, -1 when none.
    int rowOf(const std::string& path)
    {
        for (int row = 0; row < list().ListCount(); ++row) {
            if (list().Cell(row, tovarin::TREE_COLUMN_PATH) == path)
                return row;
        }
        return -1;
    }

    std::string selectedPath()
    {
        const int row = list().ListIndex();
        return row < 0 ? std::string() : list().Cell(row, tovarin::TREE_COLUMN_PATH);
    }

    bool anyWorkerRunning()
    {
        tovarin::Window1& w = window();
        return w.Thread1->State() == rt::Thread::Running || w.Thread2->State() == rt::Thread::Running
               || w.myOpenPathThread1->State() == rt::Thread::Running;
    }

    // Runs the event loop until no worker runs (the workers need no real
    // time, only passes of the loop).
    void finishWorkers(int maxPasses = 100000)
    {
        for (int pass = 0; pass < maxPasses && anyWorkerRunning(); ++pass)
            rt::testing::ProcessEvents();
        ASSERT_FALSE(anyWorkerRunning()) << "a worker did not finish";
    }

    // The events of `eventID` ("shwf", "revl", "opnw", "info", "sort") sent
    // to the file manager, each as its "path" parameter (or "skey" for a sort).
    std::vector<std::string> sent(const std::string& eventID)
    {
        std::vector<std::string> values;
        for (const standin::LogEntry& entry : service.Log()) {
            if (entry.event.EventID() == eventID)
                values.push_back(entry.event.StringParam(eventID == "sort" ? "skey" : "path"));
        }
        return values;
    }

    // Makes the folders of `relative` ("a/b/c") on volume Disk.
    std::filesystem::path mkdirs(const std::string& relative) { return m_disk.mkdir(relative); }

    // ---- Selection, path popup and context menu ----

    // Reveals `path` in the tree as the tree loader does (rows expanded down
    // to it, its row selected as the tree's own), then lets the workers end.
    void reveal(const std::string& path)
    {
        tree().OpenDirectory(path, false);
        finishWorkers();
    }

    // Selects `row` as the tree's own code does (the change is not the user's).
    void selectQuietly(int row)
    {
        window().ckListRowIdxFlg = true;
        list().SetListIndex(row);
    }

    // The path popup's entries, in order.
    std::vector<std::string> popupEntries()
    {
        std::vector<std::string> entries;
        for (int i = 0; i < window().PopupMenu1->ListCount(); ++i)
            entries.push_back(window().PopupMenu1->List(i));
        return entries;
    }

    rt::testing::TempDir m_data;
};

} // namespace treetest
