#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "rt/files/textstreams.h"
#include "rt/files/volumes.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

// A temp folder whose subfolders "Disk" and "Data" play the volumes (Disk is
// volume 0) for the test's lifetime.
class VolumesFixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_tmp.mkdir("Disk");
        m_tmp.mkdir("Data");
        rt::SetVolumeTable({{"Disk", path("Disk")}, {"Data", path("Data")}});
    }
    void TearDown() override { rt::ResetVolumeTable(); }

    // The POSIX path of `relative` inside the temp folder.
    std::string path(const std::string& relative = {}) const
    {
        return relative.empty() ? m_tmp.path().string() : (m_tmp.path() / relative).string();
    }
    std::filesystem::path write(const std::string& relative, const std::string& content = {}) const
    {
        return m_tmp.write(relative, content);
    }
    std::filesystem::path mkdir(const std::string& relative) const { return m_tmp.mkdir(relative); }
    void symlink(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_symlink(target, m_tmp.path() / relative);
    }

    rt::testing::TempDir m_tmp;
};

using rt::testing::ScopedEnv;

// A text file's stream as rt::TextInputStream::open and
// rt::TextOutputStream::create give it; null when that failed.
inline std::unique_ptr<rt::TextInputStream> openText(const rt::FolderItem& file)
{
    auto stream = rt::TextInputStream::open(file);
    return stream ? std::move(stream).value() : nullptr;
}
inline std::unique_ptr<rt::TextOutputStream> createText(const rt::FolderItem& file)
{
    auto stream = rt::TextOutputStream::create(file);
    return stream ? std::move(stream).value() : nullptr;
}
