/*
 * Saves a picture's own pixels as PNG through QSaveFile, which writes to a temporary file and puts
 * it in place only on commit. It also reads single pixels back as framework colours. Each failing
 * step of the save answers an Error naming the file.
 */
#include "rt/ui/picturefile.h"

#include <string>

#include <QImage>
#include <QSaveFile>

#include "rt/core/exceptions.h"
#include "rt/ui/picture.h"
#include "rt/ui/uiinternal.h"

namespace rt {

Result<void> SavePicture(Picture& picture, const std::filesystem::path& file)
{
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly))
        return Error{"cannot write " + file.string() + ": " + out.errorString().toStdString()};
    // If encoding fails, nothing is committed, so the existing target stays as it was.
    if (!detail::PictureAccess::image(picture).save(&out, "PNG"))
        return Error{"cannot write " + file.string() + ": PNG encoding failed"};
    if (!out.commit())
        return Error{"cannot write " + file.string() + ": " + out.errorString().toStdString()};
    return {};
}

Color PicturePixel(Picture& picture, int x, int y)
{
    const QImage& image = detail::PictureAccess::image(picture);
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        throw OutOfBoundsException("Picture pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside "
                                   + std::to_string(image.width()) + " x " + std::to_string(image.height()));
    return detail::fromQColor(image.pixelColor(x, y));
}

} // namespace rt
