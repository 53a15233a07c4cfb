/*
 * Reads everything below a folder in one recursive walk into TreeItems, then turns those into
 * sorted text lines that tests compare. Link targets are rewritten with labels so the lines do not
 * depend on the temporary folder's name.
 */
#include "rt/testing/foldertree.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "rt/testing/fixtures.h"

namespace rt::testing {
namespace {

namespace fs = std::filesystem;

// Files longer than this show their size alone.
constexpr std::size_t SHOWN_CONTENT = 64;

// A missing folder or entry is the one read failure that readTree does not throw for.
bool gone(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory;
}

// An empty `relative` answers the root as it is, since root / "" would add a trailing separator
// ("/tmp/a" would become "/tmp/a/").
std::string join(const fs::path& root, const std::string& relative)
{
    return relative.empty() ? root.string() : (root / relative).string();
}

} // namespace

std::vector<TreeItem> readTree(const fs::path& folder)
{
    std::vector<TreeItem> items;
    std::error_code error;
    auto it = fs::recursive_directory_iterator(folder, error);
    // Each step reports into `error` instead of throwing; any failure ends the loop and is judged
    // after it.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        TreeItem item;
        // Lexically: a link is named, not followed.
        item.path = it->path().lexically_relative(folder).string();
        std::error_code lost;
        // symlink_status does not follow a link, so a link to a folder is listed as a link; a
        // failure here means the item went.
        const fs::file_status status = it->symlink_status(lost);
        if (lost)
            continue;
        if (fs::is_symlink(status)) {
            item.kind = TreeItem::Kind::Link;
            item.content = fs::read_symlink(it->path(), lost).string();
        } else if (fs::is_directory(status)) {
            item.kind = TreeItem::Kind::Folder;
        } else if (fs::is_regular_file(status)) {
            item.content = readFile(it->path());
        } else {
            item.kind = TreeItem::Kind::Other;
        }
        // A link whose target could not be read is left out, like a vanished item.
        if (!lost)
            items.push_back(std::move(item));
    }
    if (error && !gone(error))
        throw fs::filesystem_error("cannot read the tree", folder, error);
    return items;
}

std::vector<std::string> treeLines(const fs::path& folder, const std::vector<TargetLabel>& labels)
{
    std::vector<std::string> lines;
    for (const TreeItem& item : readTree(folder)) {
        switch (item.kind) {
        case TreeItem::Kind::Link: {
            std::string target = item.content;
            // This is a prefix test: with label "<Disk>" for root "/tmp/x", "/tmp/x/src/a" becomes
            // "<Disk>/src/a"; each label sees the target the earlier ones left.
            for (const auto& [label, root] : labels)
                if (target.rfind(root, 0) == 0)
                    target = label + target.substr(root.size());
            lines.push_back(item.path + "->" + target);
            break;
        }
        case TreeItem::Kind::Folder:
            lines.push_back(item.path + "/");
            break;
        case TreeItem::Kind::File:
            // A 64-byte file shows its bytes, while a 65-byte one shows "65 bytes".
            lines.push_back(item.path + "="
                            + (item.content.size() > SHOWN_CONTENT ? std::to_string(item.content.size()) + " bytes"
                                                                   : item.content));
            break;
        case TreeItem::Kind::Other:
            lines.push_back(item.path + "=");
            break;
        }
    }
    // Sorting removes the walk's directory-dependent order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TwoFileSystems::TwoFileSystems()
{
    fs::create_directories(m_tmp.path() / "Disk");
    fs::create_directories(m_shm.path() / "Shm");
}

std::string TwoFileSystems::disk(const std::string& relative) const
{
    return join(m_tmp.path() / "Disk", relative);
}

std::string TwoFileSystems::shm(const std::string& relative) const
{
    return join(m_shm.path() / "Shm", relative);
}

void TwoFileSystems::write(const std::string& path, const std::string& content)
{
    writeFile(path, content);
}

} // namespace rt::testing
