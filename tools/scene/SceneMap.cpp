// scenemap OUT.jpg [X0 Z0 X1 Z1 UNITS_PER_PIXEL]: draws the layout from above (north up):
// the drawn terrain's relief lit by the sun, its cover, the water, the house and the bridge,
// every placed model (trees by their crowns), the shots (yellow, targets red) and the
// creature loops (cyan). Default: the whole terrain at 2.5 units per pixel.
#include "tools/art/Writers.h"
#include "tools/scene/SceneLayout.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Paints the layout in layers onto one image: the ground fills every pixel, then models and tracks
// go over it, so the order of the three calls decides what stays visible. A View ties world units
// to pixels in both directions. The ground pass turns pixel centres into world points, while the
// other passes turn world points into pixels through Px and Py; both must flip z alike, or the
// marks would slide off the terrain. main checks the View before the image takes its size from it,
// and the layout is only read.
struct View {
    float x0, z0, x1, z1, upp;
    int Width() const { return static_cast<int>((x1 - x0) / upp); }
    int Height() const { return static_cast<int>((z1 - z0) / upp); }
    float Px(float x) const { return (x - x0) / upp; }
    float Py(float z) const { return (z1 - z) / upp; }
};

// The shares add up to 1, so the sum is a weighted average and stays within the range of the four
// colours.
art::Rgb CoverColour(const scene::GroundCover& c) {
    const art::Rgb meadow{0.44f, 0.54f, 0.23f}, forest{0.29f, 0.24f, 0.16f};
    const art::Rgb bank{0.42f, 0.37f, 0.30f}, rock{0.49f, 0.48f, 0.45f};
    return art::Add(art::Add(art::Scale(meadow, c.meadow), art::Scale(forest, c.forest)),
                    art::Add(art::Scale(bank, c.bank), art::Scale(rock, c.rock)));
}

void PaintGround(art::Image& image, const View& view, const scene::SceneLayout& layout) {
    const scene::Vec3 light = scene::SunLightDirection();
    for (int py = 0; py < image.height; ++py)
        for (int px = 0; px < image.width; ++px) {
            // Samples at the pixel's centre; row 0 lies at z1 because north is up. With the
            // default view, pixel (0, 0) is the point (-1248.75, 1248.75).
            const float x = view.x0 + (px + 0.5f) * view.upp, z = view.z1 - (py + 0.5f) * view.upp;
            const float h = layout.MeshHeight(x, z);
            // Water shows wherever the drawn ground lies below the water level, not where InRiver
            // says so, so the shoreline follows the grid's triangles. The colour darkens with
            // depth and reaches its second tone at 8 units.
            if (h < scene::kWaterLevel) {
                image.At(px, py) = art::Mix({0.43f, 0.56f, 0.54f}, {0.24f, 0.35f, 0.37f}, (scene::kWaterLevel - h) / 8);
                continue;
            }
            // Slopes come from the drawn surface, 2 units to each side, so the relief shows the
            // grid's facets and not the smooth height function.
            const float e = 2;
            const float dx = (layout.MeshHeight(x + e, z) - layout.MeshHeight(x - e, z)) / (2 * e);
            const float dz = (layout.MeshHeight(x, z + e) - layout.MeshHeight(x, z - e)) / (2 * e);
            const scene::Vec3 n = scene::Normalized({-dx, 1, -dz});
            // The light vector points away from the sun, hence the minus. Level ground gets 0.45 +
            // 0.9 * 0.342 = 0.76, a face square to the sun 1.35, and one turned away keeps 0.45.
            const float lit = 0.45f + 0.9f * std::max(0.0f, -scene::Dot(n, light));
            art::Rgb c = art::Scale(CoverColour(layout.CoverAt(x, z)), lit);
            // Contour bands: the ground just above each multiple of 25 is darkened. The band's
            // height grows with the units per pixel so that it stays visible when zoomed out; at
            // 2.5 it is 7.8 units, so height 130 is darkened and 110 is not.
            const float band = std::fmod(h, 25.0f);
            if (band < 25 * view.upp / 8)
                c = art::Scale(c, 0.8f);
            image.At(px, py) = c;
        }
}

// Drops the height and converts only the end points; the radius is already in pixels, so lines
// keep their thickness at any zoom.
void Line(art::Image& image, const View& view, scene::Vec3 a, scene::Vec3 b, float radius, const art::Rgb& c) {
    image.Capsule(view.Px(a.x), view.Py(a.z), view.Px(b.x), view.Py(b.z), radius, c);
}

void Box(art::Image& image, const View& view, scene::Vec2 centre, float turn, float length, float width,
         const art::Rgb& c) {
    scene::Vec3 corners[4];
    const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
    // The corners run around the rectangle, so joining each to the next, with the modulo closing
    // the last side, never draws a diagonal. Turned takes them from the model's frame to world
    // offsets.
    for (int i = 0; i < 4; ++i) {
        const scene::Vec2 p = scene::Turned(turn, sx[i] * length / 2, sz[i] * width / 2);
        corners[i] = {centre.x + p.x, 0, centre.z + p.z};
    }
    for (int i = 0; i < 4; ++i)
        Line(image, view, corners[i], corners[(i + 1) % 4], 1.2f, c);
}

art::Rgb KindColour(const scene::ModelKind& kind) {
    // The order of the tests matters: flying kinds are picked out first, then anything with a
    // trunk counts as a tree, and what matches no test falls through to grey.
    if (kind.flies)
        return {0.2f, 0.9f, 1.0f};
    if (kind.trunk > 0)
        return kind.kind == scene::Kind::Birch ? art::Rgb{0.85f, 0.9f, 0.6f} : art::Rgb{0.12f, 0.26f, 0.12f};
    if (kind.kind == scene::Kind::Fern || kind.kind == scene::Kind::FernSmall || kind.kind == scene::Kind::Bush ||
        kind.kind == scene::Kind::Juniper)
        return {0.3f, 0.7f, 0.2f};
    return {0.75f, 0.72f, 0.7f};
}

void PaintModels(art::Image& image, const View& view, const scene::SceneLayout& layout) {
    const scene::House& house = layout.TheHouse();
    Box(image, view, {house.centre.x, house.centre.z}, house.turn, house.length, house.depth, {0.9f, 0.3f, 0.1f});
    const scene::Bridge& bridge = layout.TheBridge();
    Box(image, view, bridge.centre, bridge.turn, bridge.length, bridge.width, {0.9f, 0.6f, 0.2f});
    for (const scene::Instance& i : layout.Instances()) {
        const scene::ModelKind& kind = scene::KindOf(i.kind);
        // Crown is a share of the model's size, so this is the crown's radius in pixels. The floor
        // of 1.5 keeps small models visible on a coarse map.
        const float r = std::max(kind.crown * i.size / view.upp, 1.5f);
        const art::Rgb c = KindColour(kind);
        // The ring is 24 chords of 0.2618 radians (15 degrees), which together close the circle.
        for (int a = 0; a < 24; ++a) {
            const float t0 = a * 0.2618f, t1 = (a + 1) * 0.2618f;
            image.Capsule(view.Px(i.position.x) + r * std::cos(t0), view.Py(i.position.z) + r * std::sin(t0),
                          view.Px(i.position.x) + r * std::cos(t1), view.Py(i.position.z) + r * std::sin(t1), 0.7f, c);
        }
        image.Capsule(view.Px(i.position.x), view.Py(i.position.z), view.Px(i.position.x), view.Py(i.position.z), 1.2f, c);
    }
}

void PaintTracks(art::Image& image, const View& view, const scene::SceneLayout& layout) {
    for (const scene::Track& track : layout.Tracks()) {
        const art::Rgb c = track.notInShow ? art::Rgb{0.2f, 0.9f, 1.0f} : art::Rgb{1.0f, 0.92f, 0.2f};
        // Starting at 1 pairs each sample with the one before it; an empty or single-point curve
        // draws no line.
        const std::vector<scene::Vec3> samples = scene::SampleCurve(scene::ControlPoints(track), 4);
        for (std::size_t j = 1; j < samples.size(); ++j)
            Line(image, view, samples[j - 1], samples[j], 0.8f, c);
        for (const scene::TrackKey& key : track.keys) {
            // A line of no length leaves a round dot at the key point.
            Line(image, view, key.point, key.point, 2.0f, c);
            if (key.hasTarget)
                Line(image, view, key.point, key.target, 0.5f, {1.0f, 0.2f, 0.2f});
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 7) {
        std::fprintf(stderr, "usage: scenemap OUT.jpg [X0 Z0 X1 Z1 UNITS_PER_PIXEL]\n");
        return 2;
    }
    View view{-scene::kTerrainHalf, -scene::kTerrainHalf, scene::kTerrainHalf, scene::kTerrainHalf, 2.5f};
    if (argc == 7)
        view = {std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr),
                std::strtof(argv[5], nullptr), std::strtof(argv[6], nullptr)};
    // The scale is tested first because Width and Height divide by it. Text that is not a number
    // reads as 0 and so fails here as a scale, and swapped corners give a size below 1.
    if (view.upp <= 0 || view.Width() < 1 || view.Height() < 1 || view.Width() > 8000 || view.Height() > 8000) {
        std::fprintf(stderr, "scenemap: bad view\n");
        return 2;
    }
    const scene::SceneLayout layout;
    art::Image image(view.Width(), view.Height());
    PaintGround(image, view, layout);
    PaintModels(image, view, layout);
    PaintTracks(image, view, layout);
    if (!art::WriteJpeg(argv[1], image, 92)) {
        std::fprintf(stderr, "scenemap: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
