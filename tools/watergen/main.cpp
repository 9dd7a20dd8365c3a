// watergen DIR SHADERS: writes the river's and the grass's media below DIR from the scene
// layout: Data/Road.erd (through River::Save), Data/grass.egr, the water textures
// Texture/water1.tga and Texture/water2.tga, the grass tufts Texture/grass5.tga, and the two
// vertex shaders shaders/River.vsh and shaders/grass.vsh copied from the folder SHADERS.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "landscape/River.h"
#include "tools/art/Writers.h"
#include "tools/scene/SceneLayout.h"
#include "tools/watergen/GrassSpots.h"
#include "tools/watergen/RiverPaths.h"
#include "tools/watergen/Textures.h"

namespace {

// Side of the water and grass pictures alike. Blade widths scale with it down to a floor: the
// thinnest root radius is 0.011 x 256, about 2.8 texels, and its tip, a fifth of that, is held at
// 0.9.
constexpr int kTextureSize = 256;

// Keeps the order of RiverLayers, the body at index 0 and the ripples at 1. Save reports success
// as 0, which is turned into true here.
bool WriteRiver(const std::string& path, const scene::SceneLayout& layout) {
    const std::vector<RiverPathRecord> layers = watergen::RiverLayers(layout);
    River river;
    river.pathCount = static_cast<std::int32_t>(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i)
        river.paths[i] = RiverPath::FromRecord(layers[i]);
    return river.Save(path.c_str()) == 0;
}

// Tufts are rounded per spot, so the total only comes near 2500: 110 spots of equal weight would
// get 23 each, 2530 in all.
bool WriteGrass(const std::string& path, const scene::SceneLayout& layout) {
    const std::vector<GrassSpot> spots = watergen::PlaceGrassSpots(layout);
    const std::vector<std::uint8_t> bytes = WriteGrassFile(spots.data(), static_cast<std::int32_t>(spots.size()));
    return WriteDataFile(path.c_str(), bytes.data(), bytes.size());
}

bool CopyShaders(const std::string& from, const std::string& to) {
    std::error_code error;
    // Without overwrite_existing a second run into the same folder would fail on the shaders
    // already there.
    for (const char* name : {"River.vsh", "grass.vsh"})
        if (!std::filesystem::copy_file(from + "/" + name, to + "/" + name,
                                        std::filesystem::copy_options::overwrite_existing, error))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: watergen DIR SHADERS\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Folders that already exist are no error. One that cannot be made throws, which ends the
    // program before any file is written.
    for (const char* folder : {"/Data", "/Texture", "/shaders"})
        std::filesystem::create_directories(dir + folder);
    const scene::SceneLayout layout;
    // The steps run left to right and stop at the first failure, leaving the files already written
    // in place. The water pictures are saved under the same constants that name the textures in
    // the river's path records, so the two agree.
    const bool written = WriteRiver(dir + "/Data/Road.erd", layout) && WriteGrass(dir + "/Data/grass.egr", layout) &&
                         art::WriteTga(dir + "/Texture/" + watergen::kBodyTexture, watergen::WaterBody(kTextureSize)) &&
                         art::WriteTga(dir + "/Texture/" + watergen::kRippleTexture,
                                       watergen::WaterRipples(kTextureSize)) &&
                         art::WriteTga(dir + "/Texture/grass5.tga", watergen::GrassTufts(kTextureSize)) &&
                         CopyShaders(argv[2], dir + "/shaders");
    if (!written) {
        std::fprintf(stderr, "watergen: cannot write the media below %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
