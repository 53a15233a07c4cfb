// Writes the programs' picture resources: every picture of Tovarin's
// catalogue into the first folder, TovarinHelper's two into the second.
// The build runs it with the offscreen platform.
//   picture_art TOVARIN_RESOURCES HELPER_RESOURCES
#include <iostream>

#include "pictures/art/art.h"
#include "pictures/catalogue.h"
#include "rt/core/application.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: picture_art TOVARIN_RESOURCES HELPER_RESOURCES\n";
        return 2;
    }
    const std::filesystem::path tovarinFolder = argv[1];
    const std::filesystem::path helperFolder = argv[2];
    // Drawing needs the application object's Qt side (fonts, image formats).
    rt::Application app(argc, argv);
    using Output = std::pair<std::span<const pictures::CatalogueEntry>, std::filesystem::path>;
    for (const Output& output :
         {Output{pictures::TOVARIN_PICTURES, tovarinFolder}, Output{pictures::HELPER_PICTURES, helperFolder}}) {
        const rt::Result<void> written = pictures::art::WriteResources(output.first, output.second);
        if (!written) {
            std::cerr << "picture_art: " << written.error().message << "\n";
            return 1;
        }
    }
    return 0;
}
