// modelgen FOLDER: writes the scene's models ("Models/") and their textures ("Texture/")
// below FOLDER; exit status 1 when a file cannot be written.
#include <cstdio>
#include <filesystem>

#include "tools/modelgen/Catalogue.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: modelgen FOLDER\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(argv[1]) / "Models", error);
    std::filesystem::create_directories(std::filesystem::path(argv[1]) / "Texture", error);
    return modelgen::WriteCatalogue(argv[1]) ? 0 : 1;
}
