#include "rt/core/result.h"

#include <cstring>

namespace rt {

// Joins what and strerror's text for code; code is kept.
Error osError(const std::string& what, int code)
{
    return Error{what + ": " + std::strerror(code), code};
}

} // namespace rt
