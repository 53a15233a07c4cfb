#pragma once

// A user state folder of the test's own ($XDG_STATE_HOME while it lives)
// and the lines of Tovarin's failure log in it (app/core/failurelog.h).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/failurelog.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace apptest {

class FailureLogFolder {
public:
    std::filesystem::path folder() const { return m_dir.path() / tovarin::FAILURE_LOG_FOLDER; }

    // The log's lines, without their ends.
    std::vector<std::string> lines(const char* name = tovarin::FAILURE_LOG_NAME) const
    {
        std::vector<std::string> lines;
        std::ifstream in(folder() / name, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // True when a line tells `item` (the start of its text), then `reason`
    // (a part of it) after it.
    bool tells(const std::string& item, const std::string& reason) const
    {
        for (const std::string& line : lines()) {
            const std::size_t at = line.find(" " + item);
            if (at != std::string::npos && line.find(reason, at + item.size() + 1) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    rt::testing::TempDir m_dir;
    rt::testing::ScopedEnv m_env{"XDG_STATE_HOME", m_dir.path().string()};
};

} // namespace apptest
