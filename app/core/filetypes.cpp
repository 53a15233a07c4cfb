/*
 * Defines the global pFileFolder and its initialiser, which resets it to a fresh FileType before
 * setting each field.
 */
#include "app/core/filetypes.h"

namespace tovarin::FileTypes1 {

rt::FileType pFileFolder;

void rt_InitFileTypes()
{
    pFileFolder = rt::FileType();
    pFileFolder.SetName("file/folder");
    pFileFolder.SetExtensions("");
    pFileFolder.SetMacType("????");
    pFileFolder.SetMacCreator("????");
}

} // namespace tovarin::FileTypes1
