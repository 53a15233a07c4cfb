#pragma once

namespace rt {

// The framework's mouse cursors. A window's or control's cursor shows while
// the pointer is over it; Standard leaves the one of what lies beneath.
enum class MouseCursor {
    Standard,
    Arrow,
    IBeam,
    Wait,
    FingerPointer,
    SplitterNorthSouth,
    SplitterEastWest,
};

} // namespace rt
