/*
 * Gives each of Tovarin's catalogue pictures an accessor over one shared PictureCatalogue built
 * from TOVARIN_PICTURES. Each accessor turns its name into a catalogue position with IndexOf at
 * compile time, because that position is the template argument of item, and then asks the
 * catalogue for that slot. The catalogue is a function-local static, so it is built on the first
 * accessor call, and all accessors and ReleasePictures share its slots. Fetching a face also loads
 * its mask entry into that entry's own slot, so a later call to the mask's accessor returns that
 * same picture.
 */
#include "pictures/pictures.h"

#include "pictures/catalogue.h"

namespace pictures {
namespace {

// Being a function-local static, the catalogue is constructed on first use, so its constructor's
// scan of every pair of entries for mask names runs once.
PictureCatalogue& tovarinCatalogue()
{
    static PictureCatalogue catalogue(TOVARIN_PICTURES);
    return catalogue;
}

// INDEX is fixed when compiling, so each accessor below is its own instantiation and compares no
// names when it runs; item<0> is foldericon2, the first entry.
template <std::size_t INDEX>
std::shared_ptr<rt::Picture> item()
{
    return tovarinCatalogue().Get(INDEX);
}

} // namespace

std::shared_ptr<rt::Picture> foldericon2()
{
    // Position 0, resource 168. On the first call, its mask entry foldermask6 (position 4) is
    // loaded as well and drawn into its Mask.
    return item<IndexOf(TOVARIN_PICTURES, "foldericon2")>();
}

std::shared_ptr<rt::Picture> aliasfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "aliasfoldericon")>();
}

std::shared_ptr<rt::Picture> foldericon4()
{
    return item<IndexOf(TOVARIN_PICTURES, "foldericon4")>();
}

std::shared_ptr<rt::Picture> folderrockicon2()
{
    return item<IndexOf(TOVARIN_PICTURES, "folderrockicon2")>();
}

// Position 4, resource 172, with no mask of its own. If a folder face was fetched earlier, this
// returns the same object that was drawn into that face's Mask.
std::shared_ptr<rt::Picture> foldermask6()
{
    return item<IndexOf(TOVARIN_PICTURES, "foldermask6")>();
}

std::shared_ptr<rt::Picture> folderbookmarkicon3()
{
    return item<IndexOf(TOVARIN_PICTURES, "folderbookmarkicon3")>();
}

std::shared_ptr<rt::Picture> folderbookmarkiconmask4()
{
    return item<IndexOf(TOVARIN_PICTURES, "folderbookmarkiconmask4")>();
}

std::shared_ptr<rt::Picture> diskicon2()
{
    return item<IndexOf(TOVARIN_PICTURES, "diskicon2")>();
}

std::shared_ptr<rt::Picture> diskmask7()
{
    return item<IndexOf(TOVARIN_PICTURES, "diskmask7")>();
}

std::shared_ptr<rt::Picture> Applicationfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Applicationfoldericon")>();
}

std::shared_ptr<rt::Picture> listaddicon4()
{
    return item<IndexOf(TOVARIN_PICTURES, "listaddicon4")>();
}

std::shared_ptr<rt::Picture> listaddicondown()
{
    return item<IndexOf(TOVARIN_PICTURES, "listaddicondown")>();
}

std::shared_ptr<rt::Picture> listaddicondownx()
{
    return item<IndexOf(TOVARIN_PICTURES, "listaddicondownx")>();
}

std::shared_ptr<rt::Picture> listremoveicon3()
{
    return item<IndexOf(TOVARIN_PICTURES, "listremoveicon3")>();
}

std::shared_ptr<rt::Picture> listremoveicondown()
{
    return item<IndexOf(TOVARIN_PICTURES, "listremoveicondown")>();
}

std::shared_ptr<rt::Picture> listremoveicondownx()
{
    return item<IndexOf(TOVARIN_PICTURES, "listremoveicondownx")>();
}

std::shared_ptr<rt::Picture> listbtniconmask()
{
    return item<IndexOf(TOVARIN_PICTURES, "listbtniconmask")>();
}

// No mask entry, so Get hands back the picture with its Mask as read.
std::shared_ptr<rt::Picture> selectrowimage()
{
    return item<IndexOf(TOVARIN_PICTURES, "selectrowimage")>();
}

std::shared_ptr<rt::Picture> adddellA2()
{
    return item<IndexOf(TOVARIN_PICTURES, "adddellA2")>();
}

std::shared_ptr<rt::Picture> adddellB2()
{
    return item<IndexOf(TOVARIN_PICTURES, "adddellB2")>();
}

std::shared_ptr<rt::Picture> adddellC2()
{
    return item<IndexOf(TOVARIN_PICTURES, "adddellC2")>();
}

// Position 21. Its mask, btnmaskG1 at position 38, is shared with boxbtn, catchbtn and syncicon2,
// so all four faces draw from one mask picture.
std::shared_ptr<rt::Picture> rockbtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "rockbtn")>();
}

std::shared_ptr<rt::Picture> Downloadsfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Downloadsfoldericon")>();
}

std::shared_ptr<rt::Picture> Usersfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Usersfoldericon")>();
}

std::shared_ptr<rt::Picture> Documentsfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Documentsfoldericon")>();
}

std::shared_ptr<rt::Picture> Picturesfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Picturesfoldericon")>();
}

// Uses its own mask entry, UserHomefoldericonmask at position 27, while the other named folder
// icons draw foldermask6 into their Masks.
std::shared_ptr<rt::Picture> UserHomefoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "UserHomefoldericon")>();
}

std::shared_ptr<rt::Picture> UserHomefoldericonmask()
{
    return item<IndexOf(TOVARIN_PICTURES, "UserHomefoldericonmask")>();
}

std::shared_ptr<rt::Picture> Musicfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Musicfoldericon")>();
}

std::shared_ptr<rt::Picture> Desktopfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Desktopfoldericon")>();
}

std::shared_ptr<rt::Picture> Libraryfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Libraryfoldericon")>();
}

std::shared_ptr<rt::Picture> Moviesfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Moviesfoldericon")>();
}

std::shared_ptr<rt::Picture> Publicfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Publicfoldericon")>();
}

std::shared_ptr<rt::Picture> Sitesfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Sitesfoldericon")>();
}

std::shared_ptr<rt::Picture> Systemfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Systemfoldericon")>();
}

std::shared_ptr<rt::Picture> Developerfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Developerfoldericon")>();
}

std::shared_ptr<rt::Picture> boxbtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "boxbtn")>();
}

std::shared_ptr<rt::Picture> catchbtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "catchbtn")>();
}

std::shared_ptr<rt::Picture> btnmaskG1()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskG1")>();
}

std::shared_ptr<rt::Picture> btnmaskB1()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskB1")>();
}

std::shared_ptr<rt::Picture> copybtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "copybtn")>();
}

std::shared_ptr<rt::Picture> btnmaskG2()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskG2")>();
}

std::shared_ptr<rt::Picture> btnmaskB2()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskB2")>();
}

std::shared_ptr<rt::Picture> movebtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "movebtn")>();
}

std::shared_ptr<rt::Picture> aliasbtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "aliasbtn")>();
}

std::shared_ptr<rt::Picture> btnmaskG3()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskG3")>();
}

std::shared_ptr<rt::Picture> btnmaskB3()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskB3")>();
}

std::shared_ptr<rt::Picture> zipbtn()
{
    return item<IndexOf(TOVARIN_PICTURES, "zipbtn")>();
}

// Position 48, ahead of btnmaskG4 at 49. In the first three pairs, G comes before B.
std::shared_ptr<rt::Picture> btnmaskB4()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskB4")>();
}

std::shared_ptr<rt::Picture> btnmaskG4()
{
    return item<IndexOf(TOVARIN_PICTURES, "btnmaskG4")>();
}

// Position 50 reads resource 222. Positions count entries while resource numbers have gaps, so
// neither number can be derived from the other.
std::shared_ptr<rt::Picture> syncicon2()
{
    return item<IndexOf(TOVARIN_PICTURES, "syncicon2")>();
}

std::shared_ptr<rt::Picture> Utilityfoldericon()
{
    return item<IndexOf(TOVARIN_PICTURES, "Utilityfoldericon")>();
}

std::shared_ptr<rt::Picture> fileicon()
{
    return item<IndexOf(TOVARIN_PICTURES, "fileicon")>();
}

// Last entry, position 53, resource 227; fileicon at position 52 is its only user in the
// catalogue.
std::shared_ptr<rt::Picture> fileiconmask3()
{
    return item<IndexOf(TOVARIN_PICTURES, "fileiconmask3")>();
}

// This only drops the catalogue's references. A picture a caller still holds lives on, and the
// next accessor call reads a new picture and draws its mask again.
void ReleasePictures()
{
    tovarinCatalogue().ReleaseAll();
}

} // namespace pictures
