#pragma once

// Tovarin's file-type set `FileTypes1`: one type, `pFileFolder` (any type,
// any creator), registered at start-up before the application object
// exists. Nothing else in the program uses it.

#include "rt/ui/filetype.h"

namespace tovarin::FileTypes1 {

extern rt::FileType pFileFolder;

// `_InitFileTypes`: gives pFileFolder its name, extensions, type and
// creator, in that order.
void rt_InitFileTypes();

} // namespace tovarin::FileTypes1
