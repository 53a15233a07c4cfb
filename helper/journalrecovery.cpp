#include "helper/journalrecovery.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "helper/names.h"
#include "rt/files/copyengine.h"
#include "rt/files/file.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"

namespace helper::journal {

namespace {

// An absolute path other than "/" with no empty, "." or ".." field: one
// that names exactly one place.
bool isPlace(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/')
        return false;
    for (std::size_t at = 1; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string name = path.substr(at, slash - at);
        if (name.empty() || name == "." || name == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

// Why a record may not act on the item at `path`, or nothing: it names a
// hidden name of ours, and an item of the user's belongs inside the folders
// of its operation (an old item and a moved item's target beside the
// hidden name, a moved item's home somewhere that is a place).
std::optional<std::string> refusal(const std::string& path, const Entry& entry)
{
    if (!isPlace(path) || !rt::engine::IsTemporaryName(rt::baseName(path)))
        return "it is no hidden name of ours";
    if (!isUsers(entry))
        return std::nullopt;
    if (!isPlace(entry.home))
        return "where it belongs, \"" + entry.home + "\", is no place for it";
    if (entry.kind == OLD && rt::parentPath(entry.home) != rt::parentPath(path))
        return "where it belongs, " + entry.home + ", lies in another folder";
    if (entry.kind == MOVING && (!isPlace(entry.target) || rt::parentPath(entry.target) != rt::parentPath(path)))
        return "the name it was going to, \"" + entry.target + "\", lies in another folder";
    return std::nullopt;
}

// The name of a listed item as the person knows it (a ":" on disk is a
// "/" in Tovarin's names).
std::string knownName(const std::string& path)
{
    std::string name = rt::baseName(path);
    for (char& c : name)
        if (c == ':')
            c = '/';
    return name;
}

// Renames the item `name` of the open folder `from` to the first free name
// of the numbered names of `wanted` (the numbering of the name-clash
// policy, from `wanted` itself on, each fitting the folder's limit on a
// name's length) in the open folder `into`. Answers 0, or the error of the
// last try; `tried` is the name last tried.
int bringBack(const rt::Folder& from, const std::string& name, const rt::Folder& into, const std::string& wanted,
              std::string& tried)
{
    const std::size_t limit = rt::nameLimit(into.path());
    for (int n = 0; n < INT_MAX; ++n) {
        tried = NumberedName(wanted, n, limit);
        const auto renamed = from.renameNoReplace(name, into, tried);
        const int error = renamed ? 0 : renamed.error().code;
        if (error == 0 || (error != EEXIST && error != ENOTEMPTY))
            return error;
    }
    return EEXIST;
}

// A folder of the clean-up, opened or not: what is done in it happens in
// the very folder that was looked at, whatever is renamed meanwhile.
struct OpenedFolder {
    std::optional<rt::Folder> folder;
    int error = 0;

    bool open() const { return folder.has_value(); }
    // True when there is no folder there (rather than one that cannot be
    // opened now); a link in the folder's place counts as none.
    bool missing() const { return !folder && (error == ENOENT || error == ENOTDIR || error == ELOOP); }
};

OpenedFolder opened(rt::Result<rt::Folder> result)
{
    if (!result)
        return {std::nullopt, result.error().code};
    return {std::move(result.value()), 0};
}

// The folder at `path`, a link in its place never followed (a folder of
// ours swapped for a link leads into another folder); links on its way are,
// as a person's folder may be reached through one.
OpenedFolder openWithoutLink(const std::string& path)
{
    auto parent = rt::Folder::open(rt::parentPath(path));
    if (!parent)
        return {std::nullopt, parent.error().code};
    return opened(parent.value().enter(rt::baseName(path)));
}

// Which of the items the journal recorded under one hidden name is the item
// `st` that stands there: the one of its identity, the latest told first.
// Else, when the item lies on another device number than was recorded (its
// file system mounted again, which may also have numbered its items anew),
// the one whose type, size and modification time it has, when exactly one
// item has them. Nothing when none matches safely: an item the journal does
// not know, whoever put it there, is not touched.
const Entry* matchOf(const Entries& entries, const struct stat& st)
{
    const auto it = std::find_if(entries.rbegin(), entries.rend(), [&st](const Entry& entry) {
        return entry.kind != MADE && sameIdentity(entry, st);
    });
    if (it != entries.rend())
        return &*it;
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        if (entry.kind == MADE || entry.device == static_cast<unsigned long long>(st.st_dev)
            || !sameDetails(entry, st))
            continue;
        if (found && (found->device != entry.device || found->inode != entry.inode))
            return nullptr;
        found = &entry;
    }
    return found;
}

// True when the item of the user's that `entry` recorded stands where it
// belongs or where it was going, under a real name: it is hidden no more.
bool standsInTheOpen(const Entry& entry)
{
    if (const auto home = rt::lookAt(entry.home); home && sameIdentity(entry, home.value()))
        return true;
    if (entry.kind != MOVING)
        return false;
    const auto target = rt::lookAt(entry.target);
    return target && sameIdentity(entry, target.value());
}

// Where the items of the user's that a hidden name held came from, for the
// person: "from A" or "from A or B".
std::string fromWhere(const Entries& entries)
{
    std::string text;
    for (const Entry& entry : entries) {
        if (!isUsers(entry) || text.find(entry.home) != std::string::npos)
            continue;
        text += (text.empty() ? "from " : " or ") + entry.home;
    }
    return text;
}

// At most this many items of a folder are looked at for a renamed folder
// that holds a hidden item: a folder of a person's own has fewer.
constexpr int FOLDERS_LOOKED_AT = 4096;

// A hidden item found in a folder other than the one it was hidden in.
struct Found {
    std::optional<rt::Folder> folder;
    std::string folderPath;
    const Entry* entry = nullptr;
};

// Looks in the open folder `outer` (at `outerPath`) for the one folder that
// holds, by the path `below` (names without links, "" for the folder
// itself), the hidden name `name` with an item the journal recorded under
// it. Answers nothing when none does; `ambiguous` when more than one does.
std::optional<Found> findIn(const rt::Folder& outer, const std::string& outerPath, const std::string& below,
                            const std::string& name, const Entries& entries, bool& ambiguous)
{
    const auto listing = outer.list();
    if (!listing)
        return std::nullopt;
    std::optional<Found> found;
    int looked = 0;
    for (const rt::FolderEntry& item : listing.value()) {
        if (item.file)
            continue;
        if (++looked > FOLDERS_LOOKED_AT) {
            ambiguous = true;
            return std::nullopt;
        }
        OpenedFolder folder = opened(outer.enter(item.name));
        std::string folderPath = rt::joinPath(outerPath, item.name);
        for (std::size_t at = 0; folder.open() && at < below.size();) {
            std::size_t slash = below.find('/', at);
            if (slash == std::string::npos)
                slash = below.size();
            const std::string step = below.substr(at, slash - at);
            folder = opened(folder.folder->enter(step));
            folderPath = rt::joinPath(folderPath, step);
            at = slash + 1;
        }
        if (!folder.open())
            continue;
        const auto st = folder.folder->look(name);
        if (!st)
            continue;
        const Entry* entry = matchOf(entries, st.value());
        if (!entry)
            continue;
        if (found) {
            ambiguous = true;
            return std::nullopt;
        }
        found = Found{std::move(folder.folder), folderPath, entry};
    }
    return found;
}

// Looks for the hidden name `name`, gone from the folder `folderPath`, where
// it stands when that folder, or a folder above it, was renamed: the folder
// beside the renamed one that holds, by the same path below it, an item the
// journal recorded under that name. The nearest renamed folder is looked
// for first, up to the file system's root. Nothing when none holds it, or
// when more than one at the same level does.
std::optional<Found> findBeside(const std::string& folderPath, const std::string& name, const Entries& entries)
{
    std::string below;
    for (std::string renamed = folderPath; renamed != "/" && !renamed.empty();) {
        const std::string outerPath = rt::parentPath(renamed);
        // Only looked in, as it always was: a person's folder may be a link
        // (what is acted in below it is opened without following one).
        const auto outer = rt::Folder::open(outerPath);
        bool ambiguous = false;
        if (outer) {
            if (auto found = findIn(outer.value(), outerPath, below, name, entries, ambiguous))
                return found;
            if (ambiguous)
                return std::nullopt;
        }
        below = below.empty() ? rt::baseName(renamed) : rt::joinPath(rt::baseName(renamed), below);
        if (outerPath == renamed)
            break;
        renamed = outerPath;
    }
    return std::nullopt;
}

// Deals with the item of `entry`, found under the hidden name `name` in the
// open folder `folder` (at `folderPath`). True once nothing is left to do
// for it; false when it must stay listed for a later try: an item of the
// user's that could be neither removed nor brought back is then told to
// `unsettled`, a temporary that cannot be removed to `kept` (when given).
bool dealWith(const rt::Folder& folder, const std::string& folderPath, const std::string& name, const Entry& entry,
              const Tell& unsettled, const Tell& kept)
{
    const std::string path = rt::joinPath(folderPath, name);
    if (entry.kind == TEMPORARY) {
        // A temporary item of the run's own; what cannot be removed yet (a
        // folder that lets nothing go, chattr +a) keeps its record and is
        // told with its path, and the next run tries again. Removed through
        // the folder checked above; a folder of the copy made read-only
        // gets its write permission back first.
        const auto removed = folder.removeTree(name, {.giveWriteBack = true});
        if (removed || !folder.look(name))
            return true;
        const std::string why = std::string("a hidden item TovarinHelper made cannot be removed: ")
                                + std::strerror(removed.error().code);
        report("still hidden: " + path + ": " + why);
        if (kept)
            kept({path, why + TRIED_AGAIN});
        return false;
    }
    const std::string homeName = rt::baseName(entry.home);
    std::string tried;
    int error = 0;
    if (entry.kind == OLD) {
        // Back under its name when that is free (its replace never
        // completed), else removed, else back under a numbered name.
        if (folder.renameNoReplace(name, folder, homeName))
            return true;
        if (folder.removeTree(name, {}) || !folder.look(name))
            return true;
        error = bringBack(folder, name, folder, homeName, tried);
        if (error == 0)
            return true;
        unsettled({knownName(entry.home), "it could be neither removed nor brought back as "
                                              + rt::joinPath(folderPath, tried) + ": " + std::strerror(error)
                                              + "; it stays hidden as " + path});
        return false;
    }
    // A moved item goes back to the folder it came from, while that is
    // still the very folder it left; else (the folder removed or renamed)
    // it stays where it was going: under that name, or numbered beside it.
    const OpenedFolder home = openWithoutLink(rt::parentPath(entry.home));
    const bool homeStands =
        home.open()
        && home.folder->id()
               == rt::ItemId{static_cast<dev_t>(entry.folderDevice), static_cast<ino_t>(entry.folderInode)};
    if (homeStands && bringBack(folder, name, *home.folder, homeName, tried) == 0)
        return true;
    error = bringBack(folder, name, folder, rt::baseName(entry.target), tried);
    if (error == 0)
        return true;
    unsettled({knownName(entry.home), "it could not be brought back as " + rt::joinPath(folderPath, tried) + ": "
                                          + std::strerror(error) + "; it stays hidden as " + path});
    return false;
}

// A run killed between making a temporary and noting what it made leaves
// only the note that it was about to make it, and nothing to know the item
// by. Until the note, nothing goes into it: an empty folder, an empty file of
// one link, or a link (an alias), of the user's own under the temporary's
// name, holds nothing to lose and is removed, through the folder that was
// looked at. Anything else there is left alone.
bool removeEmptyMade(const rt::Folder& folder, const std::string& name, const struct stat& st)
{
    if (!rt::ownedByThisUser(st))
        return false;
    const bool empty =
        S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1);
    return empty && folder.remove(name);
}

} // namespace

bool settle(const std::string& path, const Entries& entries, const Tell& unsettled, const Tell& kept)
{
    if (entries.empty())
        return true;
    if (const auto refused = refusal(path, Entry{})) {
        report("left alone: " + path + ": " + *refused);
        return true;
    }
    const bool users = std::any_of(entries.begin(), entries.end(), isUsers);
    const bool known = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.kind != MADE; });
    std::string folderPath = rt::parentPath(path);
    const std::string name = rt::baseName(path);
    OpenedFolder folder = openWithoutLink(folderPath);
    const auto keep = [&](const std::string& why) {
        if (!users)
            return false;
        report("still hidden: " + path + " (the item " + fromWhere(entries) + "): " + why
               + "; the journal keeps its record");
        if (kept) {
            const auto first = std::find_if(entries.begin(), entries.end(), isUsers);
            kept({knownName(first->home), "it stays hidden as " + path + " (" + fromWhere(entries) + "): " + why});
        }
        return false;
    };
    if (!folder.open() && !folder.missing())
        return keep(std::string("its folder cannot be opened: ") + std::strerror(folder.error));
    const Entry* entry = nullptr;
    const auto looked =
        folder.open() ? folder.folder->look(name) : rt::Result<struct stat>(rt::Error{path, ENOENT});
    if (looked) {
        const struct stat& st = looked.value();
        entry = matchOf(entries, st);
        if (!entry && !known && removeEmptyMade(*folder.folder, name, st))
            return true;
        if (!entry) {
            // Whatever stands there, the journal's items may be elsewhere.
            if (!std::all_of(entries.begin(), entries.end(),
                             [](const Entry& e) { return !isUsers(e) || standsInTheOpen(e); }))
                return keep("what stands there is not the item the journal recorded, and that item is not "
                            "where it belongs either");
            report("left alone: " + path + ": it is not the item the journal recorded");
            return true;
        }
    } else if (folder.open() && looked.error().code != ENOENT) {
        return keep(std::string("it cannot be looked at: ") + std::strerror(looked.error().code));
    } else {
        // Not where it was hidden: its folder, renamed, may hold it still.
        std::optional<Found> found = known ? findBeside(folderPath, name, entries) : std::nullopt;
        if (!found) {
            // Gone on its own from its folder; or gone with its folder,
            // unless it is the user's, which may lie in that folder wherever
            // it went.
            if (folder.open() || !users)
                return true;
            return keep("its folder " + folderPath + " is gone, and no folder beside it holds the item");
        }
        folder.folder = std::move(found->folder);
        folderPath = found->folderPath;
        entry = found->entry;
    }
    if (const auto refused = refusal(path, *entry)) {
        report("left alone: " + path + ": " + *refused);
        return true;
    }
    return dealWith(*folder.folder, folderPath, name, *entry, unsettled, kept);
}

void tellUnsettled(const Unsettled& item)
{
    report(item.name + " is not back: " + item.reason);
}

void cleanUp(const std::string& folderPath, const TakeOver& takeOver, const Tell& told)
{
    const Tell unsettled = [&told](const Unsettled& item) {
        tellUnsettled(item);
        if (told)
            told(item);
    };
    const auto opened = rt::Folder::open(folderPath);
    if (!opened)
        return;
    const rt::Folder& folder = opened.value();
    const auto listing = folder.list();
    if (!listing)
        return;
    std::vector<std::string> journals;
    std::vector<std::string> fresh;
    for (const rt::FolderEntry& entry : listing.value()) {
        if (isJournalName(entry.name))
            journals.push_back(entry.name);
        else if (isFreshJournalName(entry.name))
            fresh.push_back(entry.name);
    }
    // A rewrite that never took the journal's place: the journal still
    // says all. Opened as the regular file looked at, never through a link.
    const auto ours = [](const rt::File& file, long long sizeLimit) {
        const auto st = file.look();
        return st && S_ISREG(st.value().st_mode) && rt::ownedByThisUser(st.value())
               && st.value().st_size <= sizeLimit;
    };
    for (const std::string& name : fresh) {
        const auto file = folder.openItem(name, rt::OpenAs::Read);
        if (file && ours(file.value(), LLONG_MAX) && file.value().tryLock())
            (void)folder.remove(name);
    }
    for (const std::string& name : journals) {
        const auto opened = folder.openItem(name, rt::OpenAs::Read);
        if (!opened)
            continue;
        const rt::File& file = opened.value();
        // Locked: its run goes on.
        if (!ours(file, SIZE_LIMIT) || !file.tryLock())
            continue;
        // Unlinked by now: a run that goes on has put a rewritten journal
        // in its place and let go of this one.
        const auto now = file.look();
        if (!now || now.value().st_nlink == 0)
            continue;
        // What cannot be dealt with now stays listed, for the next run.
        std::string kept;
        for (const auto& [path, entries] : listedItems(file.readRest()))
            if (!settle(path, entries, unsettled, told))
                kept += records(path, entries);
        // The rewrite goes through the folder listed, never its path again;
        // the new journal's lock goes with the File it answers.
        if (kept.empty() || (takeOver && takeOver(kept)))
            (void)folder.remove(name);
        else
            (void)rewrite(folder, name, kept);
    }
}

} // namespace helper::journal
