#pragma once

#include <string>
#include <vector>

namespace rt {

// One entry of the volume table: the volume's name as colon paths spell it
// (a ":" of a Linux name reads "/" there) and the folder it is mounted on.
struct VolumeMount {
    std::string name;
    std::string posixPath;

    bool operator==(const VolumeMount&) const = default;
};

// The volumes in their order. Volume 0 is "/", named by the root file
// system's label or "Root"; then the user's mounted file systems, the direct
// subfolders of /media/USER, /run/media/USER and /mnt that are mount points,
// in mount order, each named by its mount folder's name. A later volume whose
// name is already taken is left out, since a colon path could not name it.
// The mount table is read again whenever the kernel reports a change.
std::vector<VolumeMount> VolumeTable();

// Replaces the volume table (tests: a folder whose subfolders play the
// volumes). The first entry is volume 0. Each path is made canonical; names
// must be non-empty and hold no ":". The programs never call this.
void SetVolumeTable(std::vector<VolumeMount> volumes);

// Returns to the system's volume table.
void ResetVolumeTable();

} // namespace rt
