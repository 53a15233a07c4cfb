#pragma once

// The lock face of toolbar button 0: the mask of the shared picture rockbtn
// shows the lock on (btnmaskB1) or off (btnmaskG1). Every user of rockbtn
// sees the change at its next repaint.

namespace tovarin {

// Draws the mask for `lockOn` into rockbtn's mask.
void PaintLockFace(bool lockOn);

} // namespace tovarin
