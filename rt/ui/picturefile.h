#pragma once

#include <filesystem>

#include "rt/core/color.h"
#include "rt/core/result.h"

namespace rt {

class Picture;

// Writing a picture to a file and reading its pixels back. The build's
// picture generator writes the programs' picture resources with SavePicture;
// tools and tests read what was drawn with PicturePixel.

// Writes the picture's own pixels (not its mask) to `file` as PNG, through a
// temporary file in the same folder renamed into place. The error names the
// file.
[[nodiscard]] Result<void> SavePicture(Picture& picture, const std::filesystem::path& file);

// The colour of the picture's own pixel at (x, y) (the mask is not applied).
// A point outside the picture raises OutOfBoundsException.
Color PicturePixel(Picture& picture, int x, int y);

} // namespace rt
