// The model generator's list of models and textures, and writing them.
#include "tools/modelgen/Catalogue.h"

#include <cstdio>
#include <utility>

#include "tools/art/Writers.h"
#include "tools/modelgen/ByteWriter.h"
#include "tools/modelgen/ModelFileWriters.h"
#include "tools/modelgen/Textures.h"

namespace modelgen {

namespace {

// These styles only hold parameters. The painters in TextureCatalogue turn them into images:
// Needles paints the fir and spruce styles, PineTufts the pine one.
constexpr NeedleStyle kFirNeedles = {"#2f4a2c", "#3e5e34", "#5a7a42", 0.25f, 0.06f, 11};
constexpr NeedleStyle kSpruceNeedles = {"#283f2a", "#354f33", "#4d6a3e", 0.55f, 0.05f, 12};
constexpr NeedleStyle kPineNeedles = {"#2c4630", "#3d5c3c", "#5c7a4a", 0.05f, 0.17f, 13};
constexpr BarkStyle kFirBarkStyle = {"#5b4a3a", "#33291f", "#7a6a58", 9, 0.35f, 21};
constexpr BarkStyle kPineBarkStyle = {"#7a4e34", "#3d2a1d", "#9a6a48", 6, 0.4f, 22};
constexpr BarkStyle kDeadBarkStyle = {"#7a766c", "#45413a", "#9a968a", 7, 0.3f, 23};
// Shared by the fir, spruce and juniper models. Models refer to textures by file name, and
// TextureCatalogue spells this one out again, so a rename must change both places.
constexpr const char* kFirBark = "bark_fir.jpg";

// Fills ConiferStyle by position, so the order here must follow its fields. base is a fraction of
// height: 240 with 0.10 starts the crown at 24. The fixed 1.4f is the sway in degrees. Pine
// entries may pass 0 cards, because PineCrown reads neither the cards nor the droop.
ConiferStyle Style(float height, float radius, float base, float crown, float shape, int layers, int cards,
                   float droop, const char* bark, const char* needles, unsigned seed) {
    return {height, radius, base, crown, shape, layers, cards, droop, 1.4f, bark, needles, seed};
}

// With zero sway, Conifer adds no trunk bones, binds no vertices to them and leaves the animation
// unset, so no animation file is written. Pine makes no such check.
ConiferStyle Still(ConiferStyle style) {
    style.swayDegrees = 0.0f;
    return style;
}

// Each model is fitted to its kind's nominal height, standing on its base unless it flies.
ModelEntry Entry(scene::Kind kind, std::function<BuiltModel()> build) {
    const scene::ModelKind& k = scene::KindOf(kind);
    // Captures copies of the two values needed and takes over build, so the closure stands on its
    // own. Nothing is built until it is called.
    auto fitted = [build = std::move(build), height = k.size, standing = !k.flies] {
        BuiltModel model = build();
        // Fitting comes after building, so the heights given to Style set a tree's proportions,
        // not its final size.
        FitHeight(model, height, standing);
        return model;
    };
    return {kind, fitted, k.name, k.mesh, k.animation, k.alphaRef};
}

} // namespace

// The list is made on the first call and lives until the program ends, so the returned reference
// stays valid. It holds only closures, and each call of build makes its model anew.
const std::vector<ModelEntry>& ModelCatalogue() {
    static const std::vector<ModelEntry> entries = {
        Entry(scene::Kind::House, [] { return House(); }),
        Entry(scene::Kind::Bridge, [] { return Bridge(); }),
        Entry(scene::Kind::FirTall, [] { return Conifer(Style(240, 4.2f, 0.10f, 44, 1.05f, 20, 4, 0.30f, kFirBark, "needles_fir.tga", 101)); }),
        Entry(scene::Kind::Fir, [] { return Conifer(Style(180, 3.6f, 0.08f, 38, 1.0f, 18, 5, 0.30f, kFirBark, "needles_fir.tga", 102)); }),
        Entry(scene::Kind::FirYoung, [] { return Conifer(Style(110, 2.2f, 0.04f, 28, 0.95f, 15, 5, 0.25f, kFirBark, "needles_fir.tga", 103)); }),
        Entry(scene::Kind::Spruce, [] { return Conifer(Style(200, 3.8f, 0.05f, 44, 1.1f, 19, 5, 0.45f, kFirBark, "needles_spruce.tga", 104)); }),
        Entry(scene::Kind::Pine, [] { return Pine(Style(210, 4.0f, 0.5f, 50, 0.7f, 10, 0, 0.12f, "bark_pine.jpg", "needles_pine.tga", 105)); }),
        Entry(scene::Kind::Birch, [] { return Birch(); }),
        Entry(scene::Kind::DeadTree, [] { return DeadTree(); }),
        Entry(scene::Kind::Stump, [] { return Stump(); }),
        Entry(scene::Kind::FallenLog, [] { return FallenLog(); }),
        Entry(scene::Kind::Fern, [] { return Fern(14, 12, 701); }),
        Entry(scene::Kind::FernSmall, [] { return Fern(8, 8, 702); }),
        Entry(scene::Kind::Bush, [] { return Bush(801); }),
        Entry(scene::Kind::Juniper, [] { return Conifer(Still(Style(36, 1.2f, 0.02f, 10, 0.6f, 10, 5, 0.05f, kFirBark, "needles_spruce.tga", 901))); }),
        Entry(scene::Kind::Rock, [] { return Rock(14, 20, 17, 0.35f, 1001); }),
        Entry(scene::Kind::RockFlat, [] { return Rock(7, 30, 22, 0.3f, 1002); }),
        Entry(scene::Kind::Boulder, [] { return Rock(32, 40, 34, 0.4f, 1003); }),
        Entry(scene::Kind::Bird, [] { return Bird(); }),
        Entry(scene::Kind::Moth, [] { return Moth(); }),
        Entry(scene::Kind::Dragonfly, [] { return Dragonfly(); }),
    };
    return entries;
}

// The names must match those the models pass to AddMaterial. The extension also picks the writer,
// and JPEG has no alpha channel, so cut-out images such as leaves need a .tga name.
const std::vector<TextureEntry>& TextureCatalogue() {
    static const std::vector<TextureEntry> entries = {
        {"bark_fir.jpg", [] { return Bark(kFirBarkStyle); }},
        {"bark_pine.jpg", [] { return Bark(kPineBarkStyle); }},
        {"bark_dead.jpg", [] { return Bark(kDeadBarkStyle); }},
        {"bark_birch.jpg", [] { return BirchBark(); }},
        {"needles_fir.tga", [] { return Needles(kFirNeedles); }},
        {"needles_spruce.tga", [] { return Needles(kSpruceNeedles); }},
        {"needles_pine.tga", [] { return PineTufts(kPineNeedles); }},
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

// A failed write doesn't stop the run: the remaining files are still tried, and the result covers
// them all.
bool WriteCatalogue(const std::string& folder) {
    bool ok = true;
    auto report = [&](bool written, const std::string& path) {
        if (!written) std::fprintf(stderr, "modelgen: cannot write %s\n", path.c_str());
        // Once false, ok stays false, whatever later writes return.
        ok = ok && written;
    };
    for (const TextureEntry& t : TextureCatalogue()) {
        const std::string path = folder + "/Texture/" + t.file;
        const art::Image image = t.paint();
        // The size test keeps size() - 4 from wrapping round on a short name. For "moth.tga", 8
        // characters long, the comparison starts at index 4.
        const bool tga = t.file.size() > 4 && t.file.compare(t.file.size() - 4, 4, ".tga") == 0;
        report(tga ? art::WriteTga(path, image) : art::WriteJpeg(path, image, 90), path);
    }
    for (const ModelEntry& m : ModelCatalogue()) {
        const BuiltModel model = m.build();
        const std::string mesh = folder + "/Models/" + m.meshFile, animation = folder + "/Models/" + m.animationFile;
        report(WriteFileBytes(mesh, WriteMeshFile(model.mesh.Build(m.name.c_str()))), mesh);
        // The built model decides this, not the file name, so a kind whose builder sets an
        // animation needs a real name in the table instead of "none".
        if (model.animation) report(WriteFileBytes(animation, WriteAnimationFile(*model.animation)), animation);
    }
    return ok;
}

} // namespace modelgen
