#include "pickup/lockface.h"

#include "pictures/pictures.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"

namespace tovarin {

void PaintLockFace(bool lockOn)
{
    const std::shared_ptr<rt::Picture> face = pictures::rockbtn();
    if (!face)
        return;
    // The whole mask picture at its natural size, over the old mask.
    face->Mask()->Graphics().DrawPicture(lockOn ? pictures::btnmaskB1() : pictures::btnmaskG1(), 0, 0);
}

} // namespace tovarin
