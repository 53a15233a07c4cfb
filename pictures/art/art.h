#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "pictures/shared/picturecatalogue.h"
#include "rt/core/result.h"

namespace rt {
class Picture;
}

// The programs' own art: every picture of the catalogues drawn by code with
// rt::Graphics, in the sizes the catalogue gives. The build writes the
// pictures into each bundle's Contents/Resources with WriteResources, one
// numbered PNG file per entry (docs/pictures.md).
namespace pictures::art {

// A new picture of `entry` (an entry of TOVARIN_PICTURES or HELPER_PICTURES,
// told apart by name) at the entry's size; nullptr for a name it has no
// drawing for.
std::shared_ptr<rt::Picture> DrawCataloguePicture(const CatalogueEntry& entry);

// Draws every entry and writes it as "<resource>.png" into `folder`, which is
// created when missing. Other files in the folder are left alone.
[[nodiscard]] rt::Result<void> WriteResources(std::span<const CatalogueEntry> entries,
                                              const std::filesystem::path& folder);

} // namespace pictures::art
