#pragma once

#include <string>

#include "rt/core/result.h"
#include "rt/files/folderitem.h"

namespace rt {

// The running program and its bundle. A program lies in
// "Name.app/Contents/MacOS/"; the bundle is found from the executable.
// The running executable (/proc/self/exe).
FolderItem ExecutableFile();
// The "Name.app" folder whose Contents/MacOS holds the executable; nil when
// the executable lies in no bundle (a test program).
FolderItem BundleFolder();
// The running bundle's "Contents/Resources" folder; nil outside a bundle.
FolderItem BundleResourcesFolder();
// The folder that holds the bundle, or the executable's folder outside a
// bundle: what GetFolderItem("") gives.
FolderItem ApplicationFolder();
// Tests: takes `path` as the running executable; "" returns to the real one.
void SetExecutablePath(const std::string& path);

// The user's preferences folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config; created (0700) when missing.
FolderItem PreferencesFolder();

// The user's private temporary folder: $XDG_RUNTIME_DIR when it is set and
// passes the check below without being created; otherwise /tmp/tovarin-UID,
// created 0700 when missing. Checked at every call; a folder that fails the
// check gives nil, never a shared folder in its place.
FolderItem TemporaryFolder();
// The same as a POSIX path, with the reason of a failed check.
Result<std::string> privateRuntimeFolder();
// The folder `name` of the program's own in the user's state folder
// ($XDG_STATE_HOME when it is an absolute path, else ~/.local/state), for
// what must outlive a logout and a reboot: created 0700 when missing (with
// any missing folder above it, 0700) and checked as the private temporary
// folder is, at every call. The reason of a failed check otherwise.
Result<std::string> privateStateFolder(const std::string& name);
// The private-folder check: `path` is a real folder (not an alias), owned by
// the user, with full access for the user and none for others. With
// `create`, a missing folder is made 0700 first.
Result<void> checkPrivateFolder(const std::string& path, bool create);

// The framework's special folders. What each is on Linux: docs/platform.md.
namespace SpecialFolder {
FolderItem UserHome();     // $HOME, else the password entry's home
FolderItem Home();         // the folder that holds the users' homes: /home
FolderItem Applications(); // /usr/share/applications
FolderItem System();       // /usr
FolderItem Library();      // /usr/share
FolderItem Preferences();  // PreferencesFolder()
FolderItem Temporary();    // TemporaryFolder()
FolderItem Trash();        // the user's trash "files" folder
// The user's folders as the desktop names them in
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), read at
// each call; $HOME/<name> when the file, its line or a usable value is
// missing. The folder need not exist. Mapping: docs/platform.md.
FolderItem Desktop();   // XDG_DESKTOP_DIR, else $HOME/Desktop
FolderItem Documents(); // XDG_DOCUMENTS_DIR, else $HOME/Documents
FolderItem Downloads(); // XDG_DOWNLOAD_DIR, else $HOME/Downloads
FolderItem Music();     // XDG_MUSIC_DIR, else $HOME/Music
FolderItem Pictures();  // XDG_PICTURES_DIR, else $HOME/Pictures
FolderItem Movies();    // XDG_VIDEOS_DIR, else $HOME/Videos
FolderItem Public();    // XDG_PUBLICSHARE_DIR, else $HOME/Public
} // namespace SpecialFolder

} // namespace rt
