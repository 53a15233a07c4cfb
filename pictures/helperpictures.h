#pragma once

#include <memory>

namespace rt {
class Picture;
}

// TovarinHelper's two pictures, from its own resources (catalogue.h): each
// read whole on first use, without a mask step, and then the same shared
// object until ReleaseHelperPictures. nullptr when the resource is missing;
// NilObjectException when the program has no resources.
namespace pictures {

// Picture 169: the progress window's cancel icon, 14 x 14.
std::shared_ptr<rt::Picture> cancelicon();
// Picture 171: the progress window's application icon, 32 x 32.
std::shared_ptr<rt::Picture> appicon2();

// Empties both slots; TovarinHelper calls it once, after its event loop.
void ReleaseHelperPictures();

} // namespace pictures
