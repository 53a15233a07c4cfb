#pragma once

// Where Tovarin and TovarinHelper meet: the hand-off folder that holds the
// order files and the local socket, both in the user's private runtime folder
// (docs/order-file.md). Both programs take the names from here, and both
// write, withdraw and claim orders through this one module, on an
// rt::Folder opened once: Tovarin writes an order under a locked placeholder
// and links it in under its order name when whole (OrderWriter), and takes
// back what no helper claimed; TovarinHelper claims an order by renaming its
// name out of the folder (ClaimOrder), which of a claim and a withdrawal of
// one order lets exactly one succeed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/result.h"
#include "rt/files/file.h"
#include "rt/files/folderitem.h"
#include "rt/files/posixio.h"

namespace shared {

// The hand-off folder's name inside the private temporary folder.
inline constexpr const char* HAND_OFF_FOLDER_NAME = "com.varnoke.tmp";
// What every order file's name begins with; the date and time digits follow.
inline constexpr const char* ORDER_FILE_PREFIX = "_sidebar_order_";
// The socket's name inside the private runtime folder.
inline constexpr const char* SOCKET_NAME = "com.varnoke.tovarin";
// The placeholder an order is written under before it is linked in, and
// that a withdrawal renames an order onto: this prefix and
// PLACEHOLDER_LETTERS letters or digits. Hidden, and without the order
// prefix, so that no helper takes a half-written order.
inline constexpr const char* PLACEHOLDER_PREFIX = ".tovarin-order-";
inline constexpr std::size_t PLACEHOLDER_LETTERS = 6;
// An order file is a few lines of paths; anything far larger is no order.
inline constexpr std::size_t ORDER_SIZE_LIMIT = std::size_t{64} << 20;

// The hand-off folder ("com.varnoke.tmp" in rt::TemporaryFolder), whether
// or not it exists yet. Nil when the private folder fails its check, or when
// something that is not a real folder of this user (a link, another user's
// folder) holds the name, so nobody else's files are ever taken as orders.
rt::FolderItem HandOffFolder();

// Opens the hand-off folder `handOff` (HandOffFolder(), or a folder a test
// names) without following a link in its place, made (mode 0700) when
// missing and `make` says so. An Error when it is nil, cannot be opened, or
// is not a folder of this user.
rt::Result<rt::Folder> OpenHandOffFolder(const rt::FolderItem& handOff, bool make);

// The socket's path in the private runtime folder; an Error naming the
// reason when that folder fails its check.
rt::Result<std::string> SocketPath();

// True for the name of an order file: it begins with ORDER_FILE_PREFIX.
bool IsOrderFileName(const std::string& name);
// True for the exact form of a placeholder's name.
bool IsPlaceholderName(const std::string& name);

// True when the open hand-off folder holds an order file.
bool HoldsOrderFiles(const rt::Folder& handOff);

// Tovarin's side: the orders one writer wrote and has not seen claimed, each
// held open, so that its identity (device, inode) cannot pass to another file
// while the writer may still look for it under its name.
class OrderWriter final {
public:
    OrderWriter() = default;
    OrderWriter(const OrderWriter&) = delete;
    OrderWriter& operator=(const OrderWriter&) = delete;

    // Writes `text` as a new order file named `name` in the open hand-off
    // folder `handOff`: under a locked placeholder, linked in under its
    // name only when complete, never over an existing file (when `name` is
    // taken, `name` + "-1", "-2", ...). Answers the file's path, or an Error
    // naming the path and the OS reason (nothing is left behind then).
    rt::Result<std::string> Write(std::shared_ptr<const rt::Folder> handOff, const std::string& name,
                                  const std::string& text);
    // Takes back every order written that no helper has claimed yet, and
    // only those: an order of another writer under the same name stays.
    // Answers how many were withdrawn.
    int WithdrawAll();
    // Takes back the one order written at `path`, while it is still that
    // very file and unclaimed. True when it was withdrawn.
    bool Withdraw(const std::string& path);

private:
    struct Written {
        std::shared_ptr<const rt::Folder> folder;
        std::string name;
        rt::File pin;
    };
    enum class Withdrawal { Withdrawn, Gone, Failed };
    static Withdrawal withdraw(const Written& order);
    int withdrawWhere(const std::string* path);
    void forgetRemoved();

    std::vector<Written> m_written;
};

// TovarinHelper's side.

// An order file (or a placeholder of one) held open: a regular file of this
// user, opened without following a link, in the hand-off folder, not larger
// than ORDER_SIZE_LIMIT.
class OrderFile final {
public:
    OrderFile(const rt::Folder& folder, const std::string& name);
    OrderFile(const OrderFile&) = delete;
    OrderFile& operator=(const OrderFile&) = delete;

    bool IsOpen() const { return m_file.isOpen(); }
    // True when the file has no other name than the one it was opened by.
    bool HasOneName() const;
    // Takes the file's lock, without waiting. A run holds it from just
    // before its claim until the claimed file is gone; the kernel lets go
    // of it when the run ends, however it ends.
    bool Lock() const;
    // True when `name` in `folder` is this very file.
    bool StandsAs(const rt::Folder& folder, const std::string& name) const;
    // The whole text, from its start.
    std::optional<std::string> Text() const;

private:
    rt::File m_file;
    rt::ItemId m_id;
    unsigned long m_names = 0;
};

// Removes, by its exact name, each placeholder of a writer in the listing
// `entries` of the hand-off folder `folder` whose writer has ended (killed
// between writing the order and linking it in, or while taking one back):
// only names of the placeholder's form, only regular files of this user
// with that one name, and only those whose lock is free, taken while the
// name is removed.
void RemoveEndedPlaceholders(const rt::Folder& folder, const std::vector<rt::FolderEntry>& entries);

// Puts back under an order name every claimed order file of the listing
// `entries` whose claimer ended before it could read it: only names of the
// claimed form, only files of this user, and only those whose lock is free.
// The name is an order name made of the claimed name's digits, never one
// that is taken. Answers the names given.
std::vector<std::string> BringBackClaimedOrders(const rt::Folder& folder,
                                                const std::vector<rt::FolderEntry>& entries);

// What a claim took: whether the order's name was taken out of the hand-off
// folder by this run alone and its file read and removed, and its text.
struct Claim {
    bool claimed = false;
    std::optional<std::string> text;
};

// The claim of the order file `name`, opened as `seen`: the name goes out
// of the hand-off folder in one step, onto a hidden name of the claimed
// kind, which succeeds for one run only (or for the writer's withdrawal);
// the run whose claim succeeded reads what it took, then removes it. The
// file is locked first and stays locked until it is gone, so a claimed file
// whose lock is free has lost its claimer before it was read, and a later
// run brings it back (BringBackClaimedOrders).
Claim ClaimOrder(const rt::Folder& folder, const std::string& name, const OrderFile& seen);

} // namespace shared
