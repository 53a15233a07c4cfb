/*
 * Serves TovarinHelper's two pictures through one function-local PictureCatalogue built from
 * HELPER_PICTURES on first use. Both accessors share its slots, which ReleaseHelperPictures
 * empties.
 */
#include "pictures/helperpictures.h"

#include "pictures/catalogue.h"

namespace pictures {
namespace {

PictureCatalogue& helperCatalogue()
{
    static PictureCatalogue catalogue(HELPER_PICTURES);
    return catalogue;
}

} // namespace

std::shared_ptr<rt::Picture> cancelicon()
{
    return helperCatalogue().Get(IndexOf(HELPER_PICTURES, "cancelicon"));
}

std::shared_ptr<rt::Picture> appicon2()
{
    return helperCatalogue().Get(IndexOf(HELPER_PICTURES, "appicon2"));
}

void ReleaseHelperPictures()
{
    helperCatalogue().ReleaseAll();
}

} // namespace pictures
