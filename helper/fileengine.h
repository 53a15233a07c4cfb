#pragma once

// TovarinHelper's name for the copy engine that it shares with rt's file
// operations (rt/files/copyengine.h), and the path helpers it uses with it
// (rt/files/posixpath.h).

#include "rt/files/copyengine.h"
#include "rt/files/posixpath.h"

namespace helper::engine {

using namespace rt::engine;

} // namespace helper::engine
