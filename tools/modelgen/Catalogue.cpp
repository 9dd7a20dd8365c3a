// The model generator's list of models and textures, and writing them.
#include "tools/modelgen/Catalogue.h"

#include <cstdio>

#include "tools/art/Writers.h"
#include "tools/modelgen/ByteWriter.h"
#include "tools/modelgen/ModelFileWriters.h"
#include "tools/modelgen/Textures.h"

namespace modelgen {

namespace {

constexpr NeedleStyle kFirNeedles = {"#2f4a2c", "#3e5e34", "#5a7a42", 0.25f, 0.06f, 11};
constexpr NeedleStyle kSpruceNeedles = {"#283f2a", "#354f33", "#4d6a3e", 0.55f, 0.05f, 12};
constexpr NeedleStyle kPineNeedles = {"#34502e", "#46663a", "#6a8448", 0.05f, 0.13f, 13};
constexpr BarkStyle kFirBarkStyle = {"#5b4a3a", "#33291f", "#7a6a58", 9, 0.35f, 21};
constexpr BarkStyle kPineBarkStyle = {"#7a4e34", "#3d2a1d", "#9a6a48", 6, 0.4f, 22};
constexpr BarkStyle kDeadBarkStyle = {"#7a766c", "#45413a", "#9a968a", 7, 0.3f, 23};
constexpr const char* kFirBark = "bark_fir.jpg";

ConiferStyle Style(float height, float radius, float base, float crown, float shape, int layers, int cards,
                   float droop, const char* bark, const char* needles, unsigned seed) {
    return {height, radius, base, crown, shape, layers, cards, droop, 1.4f, bark, needles, seed};
}

ConiferStyle Still(ConiferStyle style) {
    style.swayDegrees = 0.0f;
    return style;
}

} // namespace

const std::vector<ModelEntry>& ModelCatalogue() {
    static const std::vector<ModelEntry> entries = {
        {"House", 100, [] { return House(); }},
        {"Bridge", 150, [] { return Bridge(); }},
        {"FirTall", 150, [] { return Conifer(Style(240, 4.2f, 0.10f, 44, 1.05f, 20, 4, 0.30f, kFirBark, "needles_fir.tga", 101)); }},
        {"Fir", 150, [] { return Conifer(Style(180, 3.6f, 0.08f, 38, 1.0f, 18, 5, 0.30f, kFirBark, "needles_fir.tga", 102)); }},
        {"FirYoung", 150, [] { return Conifer(Style(110, 2.2f, 0.04f, 28, 0.95f, 15, 5, 0.25f, kFirBark, "needles_fir.tga", 103)); }},
        {"Spruce", 150, [] { return Conifer(Style(200, 3.8f, 0.05f, 44, 1.1f, 19, 5, 0.45f, kFirBark, "needles_spruce.tga", 104)); }},
        {"Pine", 150, [] { return Pine(Style(210, 4.0f, 0.5f, 50, 0.7f, 10, 0, 0.12f, "bark_pine.jpg", "needles_pine.tga", 105)); }},
        {"Birch", 150, [] { return Birch(); }},
        {"DeadTree", 150, [] { return DeadTree(); }},
        {"Stump", 50, [] { return Stump(); }},
        {"FallenLog", 50, [] { return FallenLog(); }},
        {"Fern", 150, [] { return Fern(14, 12, 701); }},
        {"FernSmall", 150, [] { return Fern(8, 8, 702); }},
        {"Bush", 150, [] { return Bush(true, 801); }},
        {"Juniper", 150, [] { return Conifer(Still(Style(36, 1.2f, 0.02f, 10, 0.6f, 10, 5, 0.05f, kFirBark, "needles_spruce.tga", 901))); }},
        {"Rock", 50, [] { return Rock(14, 20, 17, 0.35f, 1001); }},
        {"RockFlat", 50, [] { return Rock(7, 30, 22, 0.3f, 1002); }},
        {"Boulder", 50, [] { return Rock(32, 40, 34, 0.4f, 1003); }},
        {"Bird", 50, [] { return Bird(); }},
        {"Moth", 150, [] { return Moth(); }},
        {"Dragonfly", 50, [] { return Dragonfly(); }},
    };
    return entries;
}

const std::vector<TextureEntry>& TextureCatalogue() {
    static const std::vector<TextureEntry> entries = {
        {"bark_fir.jpg", [] { return Bark(kFirBarkStyle); }},
        {"bark_pine.jpg", [] { return Bark(kPineBarkStyle); }},
        {"bark_dead.jpg", [] { return Bark(kDeadBarkStyle); }},
        {"bark_birch.jpg", [] { return BirchBark(); }},
        {"needles_fir.tga", [] { return Needles(kFirNeedles); }},
        {"needles_spruce.tga", [] { return Needles(kSpruceNeedles); }},
        {"needles_pine.tga", [] { return Needles(kPineNeedles); }},
        {"leaves_birch.tga", [] { return Leaves("#6f8f3e", "#8fb04e", 22, 51); }},
        {"leaves_bush.tga", [] { return Leaves("#4f6b2e", "#6f8a3a", 18, 52); }},
        {"fern.tga", [] { return FernFrond(); }},
        {"rock.jpg", [] { return RockSurface("#6e6b64", 61); }},
        {"wood.jpg", [] { return Wood(); }},
        {"shingles.jpg", [] { return Shingles(); }},
        {"house_details.jpg", [] { return HouseDetails(); }},
        {"bird.tga", [] { return BirdFeathers(); }},
        {"moth.tga", [] { return MothWings(); }},
        {"dragonfly.tga", [] { return DragonflyWings(); }},
    };
    return entries;
}

bool WriteCatalogue(const std::string& folder) {
    bool ok = true;
    auto report = [&](bool written, const std::string& path) {
        if (!written) std::fprintf(stderr, "modelgen: cannot write %s\n", path.c_str());
        ok = ok && written;
    };
    for (const TextureEntry& t : TextureCatalogue()) {
        const std::string path = folder + "/Texture/" + t.file;
        const art::Image image = t.paint();
        const bool tga = t.file.size() > 4 && t.file.compare(t.file.size() - 4, 4, ".tga") == 0;
        report(tga ? art::WriteTga(path, image) : art::WriteJpeg(path, image, 90), path);
    }
    for (const ModelEntry& m : ModelCatalogue()) {
        const BuiltModel model = m.build();
        const std::string base = folder + "/Models/" + m.name;
        report(WriteFileBytes(base + ".EMD", WriteMeshFile(model.mesh.Build(m.name.c_str()))), base + ".EMD");
        if (model.animation) report(WriteFileBytes(base + ".ESA", WriteAnimationFile(*model.animation)), base + ".ESA");
    }
    return ok;
}

} // namespace modelgen
