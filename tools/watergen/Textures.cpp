#include "tools/watergen/Textures.h"

#include <algorithm>
#include <cmath>

namespace watergen {

namespace {

using art::Mix;
using art::Rgb;

const Rgb kDeep = art::Hex("#3d5a5e"), kShallow = art::Hex("#6f8f8a"), kHighlight = art::Hex("#c9d6cf");
const Rgb kBladeRoot = art::Hex("#4f6b2e"), kBladeGreen = art::Hex("#6f8a3a"), kBladeLight = art::Hex("#8fa64a"),
          kBladeDry = art::Hex("#b5a968");

constexpr int kPeriod = 4; // noise cells across the picture: it tiles at its size

// The strip's texture runs once across the river (v from one bank to the other, 0 to 1 down
// the picture) and repeats along it: the water fades out towards both banks, so its edges
// never show as a line where the ground dips below the water level.
float ShoreFade(int y, int size) {
    const float v = (y + 0.5f) / size;
    return art::SmoothStep(0.0f, 0.28f, v) * art::SmoothStep(1.0f, 0.72f, v);
}

// Noise that tiles over the picture, `across` times finer along y than along x, so its
// features stretch along the flow.
float FlowNoise(int x, int y, int size, int across, int seed, int octaves) {
    const float fx = static_cast<float>(x) / size * kPeriod, fy = static_cast<float>(y) / size * kPeriod * across;
    return art::PeriodicFbm(fx, fy, kPeriod, seed, octaves);
}

// One blade from its root on the bottom edge: a bent, tapering stroke, dark at the root,
// lighter up the blade, some with dry tips. `cover` receives its coverage in red.
void DrawBlade(art::Image& image, art::Image& cover, int blade) {
    const float size = static_cast<float>(image.width);
    const float spread = (art::Hash(blade, 1, 51) + art::Hash(blade, 2, 51)) / 2 - 0.5f; // -0.5..0.5, mostly near 0
    const float rootX = (0.5f + spread * 0.7f) * size;
    // The card stands about 34 units tall in the scene; blades reach at most half of it, so
    // a tuft reads knee- to hip-high and the low shots look over the grass, not into it.
    const float height = (0.2f + 0.3f * art::Hash(blade, 3, 51)) * size * (1 - 0.5f * std::fabs(spread));
    // Outer blades lean outwards, but every tip stays clear of the card's sides.
    const float margin = 0.04f * size;
    const float lean = std::clamp(((art::Hash(blade, 4, 51) - 0.5f) * 0.45f + spread * 0.9f) * height,
                                  margin - rootX, size - margin - rootX);
    const float rootRadius = size * (0.011f + 0.007f * art::Hash(blade, 5, 51));
    const float dryness = std::max(0.0f, art::Hash(blade, 6, 51) * 1.6f - 0.6f);
    const float shade = 0.9f + 0.2f * art::Hash(blade, 7, 51);
    constexpr int kSegments = 14;
    float px = rootX, py = size - 1;
    for (int k = 1; k <= kSegments; ++k) {
        const float t = static_cast<float>(k) / kSegments;
        const float x = rootX + lean * t * t, y = size - 1 - height * t;
        const float radius = std::max(rootRadius * (1 - 0.8f * t), 0.9f);
        Rgb colour = t < 0.5f ? Mix(kBladeRoot, kBladeGreen, t * 2) : Mix(kBladeGreen, kBladeLight, (t - 0.5f) * 2);
        colour = art::Scale(Mix(colour, kBladeDry, dryness * art::SmoothStep(0.55f, 1.0f, t)), shade);
        image.Capsule(px, py, x, y, radius, colour);
        cover.Capsule(px, py, x, y, radius, Rgb{1, 1, 1});
        px = x;
        py = y;
    }
}

} // namespace

art::Image WaterBody(int size) {
    art::Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float broad = FlowNoise(x, y, size, 2, 61, 4);
            const float streaks = FlowNoise(x, y, size, 8, 62, 4);
            const float depth = art::SmoothStep(0.4f, 0.8f, 0.55f * broad + 0.45f * streaks);
            const float glint = art::SmoothStep(0.74f, 0.9f, FlowNoise(x, y, size, 12, 63, 3));
            image.At(x, y) = Mix(Mix(kDeep, kShallow, depth), kHighlight, 0.25f * glint);
            image.alpha[static_cast<std::size_t>(y) * size + x] = (0.84f + 0.1f * depth) * ShoreFade(y, size);
        }
    return image;
}

art::Image WaterRipples(int size) {
    art::Image image(size, size, kHighlight);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float n = FlowNoise(x, y, size, 10, 71, 4);
            const float crest = 1 - std::fabs(2 * n - 1);
            const float light = art::SmoothStep(0.72f, 0.96f, crest);
            image.At(x, y) = Mix(kShallow, kHighlight, 0.5f + 0.5f * light);
            image.alpha[static_cast<std::size_t>(y) * size + x] = 0.55f * light * ShoreFade(y, size);
        }
    return image;
}

art::Image GrassTufts(int size) {
    art::Image image(size, size, kBladeGreen);
    art::Image cover(size, size, Rgb{0, 0, 0});
    constexpr int kBlades = 64;
    for (int blade = 0; blade < kBlades; ++blade)
        DrawBlade(image, cover, blade);
    // Solid blades only: half-covered texels are in, the rest out, so the alpha test never
    // meets a fringe.
    for (std::size_t i = 0; i < image.alpha.size(); ++i)
        image.alpha[i] = cover.pixels[i].r >= 0.5f ? 1.0f : 0.0f;
    art::DilateColour(image, 0.5f);
    return image;
}

} // namespace watergen
