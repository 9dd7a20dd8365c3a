// skygen: the sky box's face list and its six face pictures, the sun's glow and flare
// sprites and the smoke puff, written below the folder given:
//     skygen OUT_DIR
// Data/SkyBox.esb, Texture/SkyBox/fernmoor01_{bk,ft,rt,lf,up,dn}.jpg, Texture/corona.tga,
// Texture/coronacircle.tga, Texture/coronaringa.tga and Texture/smoke.tga.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "landscape/SkyBoxFile.h"
#include "platform/win32/Files.h"
#include "tools/art/Writers.h"
#include "tools/skygen/SkyFaces.h"
#include "tools/skygen/Sprites.h"

namespace {

constexpr int kFaceSide = 1024;
constexpr int kFaceQuality = 92;
constexpr const char* kFaceSuffixes[kSkyFaces] = {"bk", "ft", "rt", "lf", "up", "dn"};

std::string FaceEntry(int face) {
    return std::string("Texture/SkyBox/fernmoor01_") + kFaceSuffixes[face] + ".jpg";
}

// One set: the count, then the six names each with its NUL, face 0 first.
bool WriteFaceList(const std::string& path) {
    std::vector<char> bytes = {1, 0, 0, 0};
    for (int face = 0; face < kSkyFaces; ++face) {
        const std::string name = FaceEntry(face);
        bytes.insert(bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
    }
    return WriteWholeFile(path.c_str(), bytes.data(), bytes.size());
}

bool WriteAll(const std::string& root) {
    std::filesystem::create_directories(root + "/Data");
    std::filesystem::create_directories(root + "/Texture/SkyBox");
    bool ok = WriteFaceList(root + "/Data/SkyBox.esb");
    const std::vector<art::Image> faces = sky::RenderFaces(sky::SkyPicture(), kFaceSide);
    for (int face = 0; face < kSkyFaces; ++face)
        ok = art::WriteJpeg(root + "/" + FaceEntry(face), faces[face], kFaceQuality) && ok;
    ok = art::WriteTga(root + "/Texture/corona.tga", sky::CoronaGlow(256)) && ok;
    ok = art::WriteTga(root + "/Texture/coronacircle.tga", sky::FlareCircle(128)) && ok;
    ok = art::WriteTga(root + "/Texture/coronaringa.tga", sky::FlareRing(128)) && ok;
    return art::WriteTga(root + "/Texture/smoke.tga", sky::SmokePuff(128)) && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skygen OUT_DIR\n");
        return 2;
    }
    if (!WriteAll(argv[1])) {
        std::fprintf(stderr, "skygen: cannot write the sky media below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
