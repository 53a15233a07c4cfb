#pragma once

#include "pictures/shared/picturecatalogue.h"

namespace pictures {

// Tovarin's 54 named pictures in catalogue order, which is the order of their
// resource numbers and of their release at the program's end. Folder icons
// fit the stack list's 16 x 15 icon cell; the list buttons are 11 x 11, the
// toolbar faces 15 x 15, the preferences panel's pair of set buttons 36 x 17.
// Each face and its mask picture are of one size. (docs/pictures.md)
inline constexpr CatalogueEntry TOVARIN_PICTURES[] = {
    {"foldericon2", 168, "foldermask6", 16, 15},
    {"aliasfoldericon", 169, "foldermask6", 16, 15},
    {"foldericon4", 170, "foldermask6", 16, 15},
    {"folderrockicon2", 171, "foldermask6", 16, 15},
    {"foldermask6", 172, "", 16, 15},
    {"folderbookmarkicon3", 175, "folderbookmarkiconmask4", 16, 15},
    {"folderbookmarkiconmask4", 177, "", 16, 15},
    {"diskicon2", 178, "diskmask7", 16, 16},
    {"diskmask7", 179, "", 16, 16},
    {"Applicationfoldericon", 180, "foldermask6", 16, 15},
    {"listaddicon4", 181, "listbtniconmask", 11, 11},
    {"listaddicondown", 182, "listbtniconmask", 11, 11},
    {"listaddicondownx", 183, "listbtniconmask", 11, 11},
    {"listremoveicon3", 184, "listbtniconmask", 11, 11},
    {"listremoveicondown", 185, "listbtniconmask", 11, 11},
    {"listremoveicondownx", 186, "listbtniconmask", 11, 11},
    {"listbtniconmask", 187, "", 11, 11},
    {"selectrowimage", 188, "", 32, 22},
    {"adddellA2", 189, "", 36, 17},
    {"adddellB2", 190, "", 36, 17},
    {"adddellC2", 191, "", 36, 17},
    {"rockbtn", 192, "btnmaskG1", 15, 15},
    {"Downloadsfoldericon", 193, "foldermask6", 16, 15},
    {"Usersfoldericon", 194, "foldermask6", 16, 15},
    {"Documentsfoldericon", 195, "foldermask6", 16, 15},
    {"Picturesfoldericon", 196, "foldermask6", 16, 15},
    {"UserHomefoldericon", 197, "UserHomefoldericonmask", 16, 15},
    {"UserHomefoldericonmask", 198, "", 16, 15},
    {"Musicfoldericon", 199, "foldermask6", 16, 15},
    {"Desktopfoldericon", 200, "foldermask6", 16, 15},
    {"Libraryfoldericon", 201, "foldermask6", 16, 15},
    {"Moviesfoldericon", 202, "foldermask6", 16, 15},
    {"Publicfoldericon", 203, "foldermask6", 16, 15},
    {"Sitesfoldericon", 204, "foldermask6", 16, 15},
    {"Systemfoldericon", 205, "foldermask6", 16, 15},
    {"Developerfoldericon", 206, "foldermask6", 16, 15},
    {"boxbtn", 207, "btnmaskG1", 15, 15},
    {"catchbtn", 208, "btnmaskG1", 15, 15},
    {"btnmaskG1", 209, "", 15, 15},
    {"btnmaskB1", 210, "", 15, 15},
    {"copybtn", 211, "btnmaskG2", 15, 15},
    {"btnmaskG2", 212, "", 15, 15},
    {"btnmaskB2", 213, "", 15, 15},
    {"movebtn", 214, "btnmaskG3", 15, 15},
    {"aliasbtn", 215, "btnmaskG3", 15, 15},
    {"btnmaskG3", 216, "", 15, 15},
    {"btnmaskB3", 217, "", 15, 15},
    {"zipbtn", 218, "btnmaskG4", 15, 15},
    // Button 5's pair has its active mask first.
    {"btnmaskB4", 219, "", 15, 15},
    {"btnmaskG4", 220, "", 15, 15},
    {"syncicon2", 222, "btnmaskG1", 15, 15},
    {"Utilityfoldericon", 223, "foldermask6", 16, 15},
    {"fileicon", 224, "fileiconmask3", 16, 16},
    {"fileiconmask3", 227, "", 16, 16},
};

// TovarinHelper's two pictures, from its own resources; neither has a mask.
// The progress window's cancel icon is 14 x 14, its application icon 32 x 32.
inline constexpr CatalogueEntry HELPER_PICTURES[] = {
    {"cancelicon", 169, "", 14, 14},
    {"appicon2", 171, "", 32, 32},
};

} // namespace pictures
