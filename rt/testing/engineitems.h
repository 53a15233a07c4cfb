#pragma once

// Tests name the items they copy by paths: these open the item's folder
// once and hand the engine the folder and the name, as programs do.

#include <string>

#include "rt/core/result.h"
#include "rt/files/copyengine.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"

namespace rt::testing {

inline Result<Folder> holderOf(const std::string& path)
{
    return Folder::open(path.find('/') == std::string::npos ? std::string() : parentPath(path));
}

inline Result<std::string> copyItem(const std::string& source, const engine::Target& target,
                                    const engine::KeepGoing& keepGoing)
{
    auto from = holderOf(source);
    if (!from)
        return from.error();
    return engine::CopyItem(from.value(), baseName(source), target, keepGoing);
}

inline Result<std::string> moveItem(const std::string& source, const engine::Target& target,
                                    const engine::KeepGoing& keepGoing, std::string* placedName = nullptr)
{
    auto from = holderOf(source);
    if (!from)
        return from.error();
    return engine::MoveItem(from.value(), baseName(source), target, keepGoing, placedName);
}

inline Result<std::string> placeItem(const std::string& temporary, const engine::Target& target)
{
    auto from = holderOf(temporary);
    if (!from)
        return from.error();
    return engine::PlaceItem(from.value(), baseName(temporary), target);
}

} // namespace rt::testing
