#pragma once

// Where Tovarin and TovarinHelper meet: the hand-off folder that holds the
// order files and the local socket, both in the user's private runtime folder
// (docs/order-file.md). Both programs take the names from here.

#include <string>

#include "rt/core/result.h"
#include "rt/files/folderitem.h"

namespace shared {

// The hand-off folder's name inside the private temporary folder.
inline constexpr const char* HAND_OFF_FOLDER_NAME = "com.varnoke.tmp";
// What every order file's name begins with; the date and time digits follow.
inline constexpr const char* ORDER_FILE_PREFIX = "_sidebar_order_";
// The socket's name inside the private runtime folder.
inline constexpr const char* SOCKET_NAME = "com.varnoke.tovarin";

// The hand-off folder ("com.varnoke.tmp" in rt::TemporaryFolder), whether
// or not it exists yet. Nil when the private folder fails its check, or when
// something that is not a real folder of this user (a link, another user's
// folder) holds the name, so nobody else's files are ever taken as orders.
rt::FolderItem HandOffFolder();

// The socket's path in the private runtime folder; an Error naming the
// reason when that folder fails its check.
rt::Result<std::string> SocketPath();

// True for the name of an order file: it begins with ORDER_FILE_PREFIX.
bool IsOrderFileName(const std::string& name);

} // namespace shared
