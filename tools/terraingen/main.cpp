// terraingen: the ground's media of the scene archive, from the scene layout, into a folder:
// "Data/Land.eld" (written by the terrain itself), the ground textures and the black
// underlay "Black.bmp" in "Texture/Terra/", and the baked shadows "Texture/Shadow.jpg".
//   terraingen OUTPUT-FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/art/Writers.h"
#include "tools/terraingen/GroundTextures.h"
#include "tools/terraingen/LandGrid.h"
#include "tools/terraingen/ShadowBake.h"

namespace {

constexpr int kGroundTextureSize = 512;
// Side of the square shadow texture: the bake covers 1024 x 1024 = 1,048,576 texels, and doubling
// the side would quadruple that.
constexpr int kShadowSize = 1024;
constexpr int kJpegQuality = 90;

// The folder must exist before the call. The result is true only when the underlay and the ground
// textures were all written.
bool WriteTextures(const std::filesystem::path& folder) {
    bool written = art::WriteBmp((folder / Terrain::kUnderlayName).string(), art::Image(32, 32, {0, 0, 0}));
    // Testing the flag first skips both the painting and the writing of the remaining textures
    // once one write has failed.
    for (terraingen::GroundTexture texture : terraingen::kGroundTextures)
        written = written && art::WriteJpeg((folder / terraingen::GroundTextureName(texture)).string(),
                                            terraingen::PaintGroundTexture(texture, kGroundTextureSize),
                                            kJpegQuality);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: terraingen OUTPUT-FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Passing an error code keeps create_directories from throwing; a folder that could not be
    // made shows up as a failed write below.
    std::error_code error;
    std::filesystem::create_directories(out / "Data", error);
    std::filesystem::create_directories(out / "Texture" / "Terra", error);

    const scene::SceneLayout layout;
    Terrain terrain;
    // The build must come first, as it fills the terrain that is saved here and that BakeShadows
    // reads later. A failed build skips the save and gives the same message.
    if (FAILED(terraingen::BuildTerrain(layout, terrain)) || FAILED(terrain.Save((out / "Data/Land.eld").c_str()))) {
        std::fprintf(stderr, "terraingen: cannot write %s\n", (out / "Data/Land.eld").c_str());
        return 1;
    }
    if (!WriteTextures(out / "Texture" / "Terra")) {
        std::fprintf(stderr, "terraingen: cannot write the ground textures\n");
        return 1;
    }
    if (!art::WriteJpeg((out / "Texture/Shadow.jpg").string(), terraingen::BakeShadows(layout, terrain, kShadowSize),
                        kJpegQuality)) {
        std::fprintf(stderr, "terraingen: cannot write %s\n", (out / "Texture/Shadow.jpg").c_str());
        return 1;
    }
    return 0;
}
