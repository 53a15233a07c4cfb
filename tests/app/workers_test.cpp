// The worker classes: a restart hands the newest request to a fresh run.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/workers.h"
#include "rt/testing/testing.h"

namespace {

TEST(WorkersTest, RestartStopsARunningLoaderAndRunsTheNewestPath)
{
    tovarin::myThread loader;
    std::vector<std::string> started;
    std::vector<std::string> finished;
    loader.SetRunHandler([&] {
        const std::string path = loader.path;
        started.push_back(path);
        for (int i = 0; i < 3; ++i)
            rt::Yield();
        finished.push_back(path);
    });
    loader.RestartWith("Disk:a:");
    rt::testing::ProcessEvents(2);
    ASSERT_EQ(loader.State(), tovarin::myThread::Running);
    loader.RestartWith("Disk:b:");
    EXPECT_EQ(loader.path, "Disk:b:");
    rt::testing::RunEventsUntil([&] { return loader.State() != tovarin::myThread::Running; });
    EXPECT_EQ(started, (std::vector<std::string>{"Disk:a:", "Disk:b:"}));
    EXPECT_EQ(finished, std::vector<std::string>{"Disk:b:"});

    // A loader that does not run is only given the path and run.
    loader.RestartWith("Disk:c:");
    rt::testing::RunEventsUntil([&] { return loader.State() != tovarin::myThread::Running; });
    EXPECT_EQ(finished, (std::vector<std::string>{"Disk:b:", "Disk:c:"}));
}

} // namespace
