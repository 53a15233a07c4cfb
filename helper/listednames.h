#pragma once

// The names a copy order's destination folder holds, from one listing of the
// folder, so that an order of many items needs no lookup of each item's name
// there. Each such lookup of a name not yet there takes the folder's lock,
// in turn with the links of the copies being placed in it, and the copy
// threads then wait on each other and on the helper's thread.
//
// What the listing answers is a first sieve, not the last word: a name it
// holds is looked up on disk by the caller, so a clash is always one that
// stands; a name it does not hold is free as far as the listing knows. A
// name that appears after the listing, from another program, is then met by
// the copy's own placing, which never replaces and takes the next numbered
// name. The names of the order's items are added once they are placed, or
// may have been (an item copied on the helper's thread once its copy has
// ended), so that a second item of one name meets the first as a clash. A
// pooled copy's name is added as under way when the copy is handed over,
// listed or not, and counts as placed once the pool has drained (Settle):
// a second item of a name under way waits for the pool first. One table
// for both, so that each item costs one entry and no name is moved from
// one to the other at a drain.
//
// Only a folder whose names are told apart byte for byte
// (rt::Folder::namesAreExact) is listed (a file
// system or folder that folds case would see "a.txt" taken by "A.TXT", where
// a listing would not), and only when the folder is not far larger than the
// order (its size, as the file system gives it, at most LIST_BYTES_PER_ITEM
// bytes an item): a few items into a huge folder are looked up one by one.

#include <string>
#include <unordered_map>

#include "rt/files/posixio.h"

namespace helper {

class ListedNames {
public:
    static constexpr long LIST_BYTES_PER_ITEM = 512;

    // Lists the open folder `folder` (the order's destination, opened once)
    // for an order of `items` items, when that is worth it and the
    // folder's names are exact.
    ListedNames(const rt::Folder& folder, int items);
    // The same for the folder at the path `folder`, opened as the path
    // leads now: for the copy order until it lists through the destination
    // it opened.
    ListedNames(const std::string& folder, int items);

    // Whether the folder was listed; without a listing every name is to be
    // looked up.
    bool Listed() const { return m_listed; }
    // Whether the listing (or this order) has `linuxName`; never without
    // a listing.
    bool Holds(const std::string& linuxName) const { return m_listed && m_names.contains(linuxName); }
    // A name this order placed, or may have placed.
    void Add(const std::string& linuxName);
    // A name whose copy is handed to the pool: under way until Settle.
    void AddUnderWay(const std::string& linuxName);
    // Whether a copy of `linuxName` is under way.
    bool UnderWay(const std::string& linuxName) const;
    // The pool has drained: every name under way is placed, or may be.
    void Settle() { ++m_round; }

private:
    bool m_listed = false;
    // Each name with the round in which its copy was handed over; 0 for a
    // name listed or placed. A name of the current round is under way.
    std::unordered_map<std::string, unsigned> m_names;
    unsigned m_round = 1;
};

} // namespace helper
