#pragma once

#include <memory>

namespace rt {
class Picture;
}

// Tovarin's named pictures (catalogue.h): folder, volume and file icons, the
// faces of the toolbar, list and set buttons, and the mask pictures that give
// them their outlines. Each accessor returns the one shared picture of its
// name: read by its resource number from the application's resources on first
// use, with its mask picture drawn into its Mask at that moment, then the same
// object until ReleasePictures. Callers do not own it; what a caller draws
// into it (into its mask, above all) is seen by every user. An accessor
// returns nullptr when its resource is missing and raises NilObjectException
// when the program has no resources, or when the face is missing but its mask
// picture is there.
namespace pictures {

std::shared_ptr<rt::Picture> foldericon2();
std::shared_ptr<rt::Picture> aliasfoldericon();
std::shared_ptr<rt::Picture> foldericon4();
std::shared_ptr<rt::Picture> folderrockicon2();
std::shared_ptr<rt::Picture> foldermask6();
std::shared_ptr<rt::Picture> folderbookmarkicon3();
std::shared_ptr<rt::Picture> folderbookmarkiconmask4();
std::shared_ptr<rt::Picture> diskicon2();
std::shared_ptr<rt::Picture> diskmask7();
std::shared_ptr<rt::Picture> Applicationfoldericon();
std::shared_ptr<rt::Picture> listaddicon4();
std::shared_ptr<rt::Picture> listaddicondown();
std::shared_ptr<rt::Picture> listaddicondownx();
std::shared_ptr<rt::Picture> listremoveicon3();
std::shared_ptr<rt::Picture> listremoveicondown();
std::shared_ptr<rt::Picture> listremoveicondownx();
std::shared_ptr<rt::Picture> listbtniconmask();
std::shared_ptr<rt::Picture> selectrowimage();
std::shared_ptr<rt::Picture> adddellA2();
std::shared_ptr<rt::Picture> adddellB2();
std::shared_ptr<rt::Picture> adddellC2();
std::shared_ptr<rt::Picture> rockbtn();
std::shared_ptr<rt::Picture> Downloadsfoldericon();
std::shared_ptr<rt::Picture> Usersfoldericon();
std::shared_ptr<rt::Picture> Documentsfoldericon();
std::shared_ptr<rt::Picture> Picturesfoldericon();
std::shared_ptr<rt::Picture> UserHomefoldericon();
std::shared_ptr<rt::Picture> UserHomefoldericonmask();
std::shared_ptr<rt::Picture> Musicfoldericon();
std::shared_ptr<rt::Picture> Desktopfoldericon();
std::shared_ptr<rt::Picture> Libraryfoldericon();
std::shared_ptr<rt::Picture> Moviesfoldericon();
std::shared_ptr<rt::Picture> Publicfoldericon();
std::shared_ptr<rt::Picture> Sitesfoldericon();
std::shared_ptr<rt::Picture> Systemfoldericon();
std::shared_ptr<rt::Picture> Developerfoldericon();
std::shared_ptr<rt::Picture> boxbtn();
std::shared_ptr<rt::Picture> catchbtn();
std::shared_ptr<rt::Picture> btnmaskG1();
std::shared_ptr<rt::Picture> btnmaskB1();
std::shared_ptr<rt::Picture> copybtn();
std::shared_ptr<rt::Picture> btnmaskG2();
std::shared_ptr<rt::Picture> btnmaskB2();
std::shared_ptr<rt::Picture> movebtn();
std::shared_ptr<rt::Picture> aliasbtn();
std::shared_ptr<rt::Picture> btnmaskG3();
std::shared_ptr<rt::Picture> btnmaskB3();
std::shared_ptr<rt::Picture> zipbtn();
std::shared_ptr<rt::Picture> btnmaskB4();
std::shared_ptr<rt::Picture> btnmaskG4();
std::shared_ptr<rt::Picture> syncicon2();
std::shared_ptr<rt::Picture> Utilityfoldericon();
std::shared_ptr<rt::Picture> fileicon();
std::shared_ptr<rt::Picture> fileiconmask3();

// Empties every slot, in catalogue order. Tovarin calls it once, after its
// event loop has ended; tests call it to start again.
void ReleasePictures();

} // namespace pictures
