/*
 * Paints the scene back to front into one image: sky, six ridges with mist between them, fog,
 * framing trees and vignette. Each step blends over what is already there, so the order decides
 * what hides what. PaintRange only fills a coverage buffer, which PaintForest clears, reuses for
 * each ridge and turns into colour. Positions are fractions of the image size, with horizontal
 * distances scaled by the aspect ratio where shapes must not stretch.
 */
#include "tools/mediagen/Forest.h"

#include <algorithm>
#include <cmath>

using namespace art;

namespace {

// The sun's position as fractions of width and height, shared by the sky, the shafts and the tint
// of the mist, so these stay aligned when it moves.
constexpr float kSunU = 0.63f;
constexpr float kSunV = 0.47f;

Rgb SkyColour(float u, float v, float aspect) {
    // Both gradients meet in the middle colour at v = 0.3, so there is no visible seam.
    const Rgb zenith{0.09f, 0.11f, 0.26f}, middle{0.42f, 0.36f, 0.52f}, horizon{1.0f, 0.70f, 0.50f};
    Rgb c = v < 0.3f ? Mix(zenith, middle, SmoothStep(0.0f, 0.3f, v))
                     : Mix(middle, horizon, SmoothStep(0.3f, 0.52f, v));
    // Scaling by the aspect ratio measures distance in image heights, which keeps the sun round at
    // any size.
    const float dx = (u - kSunU) * aspect, dy = v - kSunV;
    const float d2 = dx * dx + dy * dy;
    c = Add(c, Scale(Rgb{1.0f, 0.62f, 0.35f}, 0.55f * std::exp(-d2 / 0.02f)));
    c = Add(c, Scale(Rgb{1.0f, 0.85f, 0.65f}, 0.6f * std::exp(-d2 / 0.0015f)));
    // Replaces the glow instead of adding to it. The disc's upper edge is at 0.47 - 0.017 = 0.453,
    // just below the cloud limit of 0.45, so clouds never cross it.
    if (d2 < 0.017f * 0.017f) c = Rgb{1.0f, 0.96f, 0.86f};
    // Thin bands of cloud, lit from below near the horizon.
    if (v < 0.05f || v > 0.45f) return c;
    // The noise runs faster in v than in u, which stretches the clouds into flat bands. The two
    // fades reach zero at the limits of the early return above, so the cut does not show.
    const float cloud = SmoothStep(0.55f, 0.8f, Fbm(u * 3.0f * aspect, v * 14.0f, 17, 5)) *
                        SmoothStep(0.05f, 0.25f, v) * (1 - SmoothStep(0.35f, 0.45f, v));
    return Mix(c, Rgb{0.95f, 0.62f, 0.60f}, cloud * 0.55f);
}

// Light reaching through the haze from the sun: brighter near it, streaked by angle.
float Shafts(float u, float v, float aspect) {
    const float dx = (u - kSunU) * aspect, dy = v - kSunV;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    // Sampled by angle only, so a streak keeps its strength along a ray from the sun.
    const float streaks =
        ValueNoise(angle * 18.0f + 40.0f, 0.5f, 5) * ValueNoise(angle * 41.0f + 9.0f, 2.5f, 6);
    // The light ends 0.9 image heights from the sun; without the max, squaring a negative value
    // would make it brighten again beyond that.
    return std::pow(std::max(0.0f, 1 - distance / 0.9f), 2.0f) * streaks * (dy > 0 ? 1.0f : 0.3f);
}

// One ridge of spruces: coverage of the ground and of every tree.
void PaintRange(std::vector<float>& cover, int width, int height, int layer, int seed) {
    // PaintForest repeats this formula to place the mist; change both together.
    const float base = 0.50f + 0.075f * layer;
    const float treeHeight = (0.035f + 0.03f * std::pow(static_cast<float>(layer), 1.45f)) * height;
    for (int x = 0; x < width; ++x) {
        const float u = static_cast<float>(x) / width;
        const float ridge = (base - 0.05f * Fbm(u * (3.0f + layer), layer * 3.1f, seed, 4)) * height;
        // Starts a row early to catch the soft edge. For a ridge at 100.3, row 100 gets 0.2 and
        // row 101 gets 1.
        for (int y = std::max(0, static_cast<int>(ridge) - 1); y < height; ++y)
            cover[static_cast<std::size_t>(y) * width + x] = std::max(
                cover[static_cast<std::size_t>(y) * width + x], std::clamp(y - ridge + 0.5f, 0.0f, 1.0f));
    }
    // Spacing is 16% of the tree height, so far ridges get more trees. At 800 by 600, layer 0 has
    // trees 21 pixels high and 238 of them; layer 5 has 24.
    const int trees = static_cast<int>(width / (treeHeight * 0.16f));
    for (int i = 0; i < trees; ++i) {
        const float u = (i + Hash(i, layer, seed)) / trees;
        // Must match the ridge formula of the ground loop, or trees would float or sink.
        const float ridge = (base - 0.05f * Fbm(u * (3.0f + layer), layer * 3.1f, seed, 4)) * height;
        const float h = treeHeight * (0.55f + 0.7f * Hash(i, layer, seed + 1));
        const float x0 = u * width;
        // The foot lies below the ridge line, so the trunk end is buried in the ground.
        const float top = ridge + treeHeight * 0.15f - h;
        const float tiers = 5.0f + 4.0f * Hash(i, layer, seed + 2);
        const float lean = (Hash(i, layer, seed + 3) - 0.5f) * 0.06f;
        for (int y = std::max(0, static_cast<int>(top)); y < std::min(height, static_cast<int>(ridge + 2));
             ++y) {
            const float t = (y + 0.5f - top) / h;
            // A sawtooth from 0 to 1 down each tier: the branches widen, then snap back to 62%
            // where the next tier starts.
            const float tier = t * tiers - std::floor(t * tiers);
            const float jitter = 0.85f + 0.3f * Hash(i * 977 + y, layer, seed + 4);
            const float half = std::max(0.6f, h * 0.21f * std::pow(std::min(t, 1.0f), 0.85f) *
                                                  (0.62f + 0.38f * tier) * jitter);
            const float centre = x0 + lean * (1 - t) * h;
            for (int x = std::max(0, static_cast<int>(centre - half - 1));
                 x < std::min(width, static_cast<int>(centre + half + 2)); ++x) {
                float& c = cover[static_cast<std::size_t>(y) * width + x];
                // The maximum lets overlapping trees merge without coverage rising above 1.
                c = std::max(c, std::clamp(half - std::fabs(x + 0.5f - centre) + 0.5f, 0.0f, 1.0f));
            }
        }
    }
}

} // namespace

// The seed changes ridges, trees, mist and fog; the clouds and shafts use fixed noise seeds and
// stay the same.
Image PaintForest(int width, int height, int seed) {
    const float aspect = static_cast<float>(width) / height;
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.At(x, y) = SkyColour((x + 0.5f) / width, (y + 0.5f) / height, aspect);

    constexpr int kLayers = 6;
    const Rgb haze{0.86f, 0.66f, 0.62f}, near{0.035f, 0.07f, 0.055f};
    std::vector<float> cover(static_cast<std::size_t>(width) * height);
    for (int layer = 0; layer < kLayers; ++layer) {
        std::fill(cover.begin(), cover.end(), 0.0f);
        PaintRange(cover, width, height, layer, seed + layer * 31);
        const float depth = static_cast<float>(layer) / (kLayers - 1);
        // The power below 1 darkens early layers faster: layer 1 has depth 0.2 but is already
        // about 32% of the way to the near colour.
        const Rgb colour = Mix(haze, near, std::pow(depth, 0.7f));
        const float base = 0.50f + 0.075f * layer;
        for (int y = 0; y < height; ++y) {
            const float v = (y + 0.5f) / height;
            for (int x = 0; x < width; ++x) {
                const float u = (x + 0.5f) / width;
                image.Blend(x, y, colour, cover[static_cast<std::size_t>(y) * width + x]);
                // Mist gathers in the valley below each ridge and thins upwards.
                if (layer == kLayers - 1) continue;
                // For layer 0 the mist starts at v = 0.44, is full from 0.53 to 0.55 and is gone
                // at 0.66. The next ridge is painted over it.
                const float band = SmoothStep(base - 0.06f, base + 0.03f, v) *
                                   (1 - SmoothStep(base + 0.05f, base + 0.16f, v));
                if (band <= 0) continue;
                const float wisps =
                    0.45f + 0.55f * Fbm(u * 5.0f * aspect, v * 22.0f + layer * 7.0f, seed + 200 + layer, 5);
                const float dx = (u - kSunU) * aspect, dy = v - kSunV;
                const Rgb mist = Mix(Rgb{0.78f, 0.72f, 0.82f}, Rgb{1.0f, 0.84f, 0.68f},
                                     std::exp(-(dx * dx + dy * dy) / 0.08f));
                image.Blend(x, y, mist, band * wisps * (0.75f - 0.08f * layer));
            }
        }
        // This is layer 3, so the two nearest ridges are painted afterwards and stay dark in front
        // of the light.
        if (layer == kLayers - 3) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.At(x, y) =
                        Add(image.At(x, y),
                            Scale(Rgb{1.0f, 0.8f, 0.6f},
                                  0.22f * Shafts((x + 0.5f) / width, (y + 0.5f) / height, aspect)));
        }
    }
    // Ground fog over the nearest trees, then dark framing spruces at the edges and a vignette.
    for (int y = static_cast<int>(height * 0.8f); y < height; ++y) {
        const float v = (y + 0.5f) / height;
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width;
            const float wisps = Fbm(u * 4.0f * aspect, v * 16.0f, seed + 300, 4);
            image.Blend(x, y, Rgb{0.55f, 0.52f, 0.60f}, SmoothStep(0.8f, 1.0f, v) * wisps * 0.35f);
        }
    }
    // Both framing trees gather in the cleared buffer and are blended once, in the last pass.
    std::fill(cover.begin(), cover.end(), 0.0f);
    for (int side = 0; side < 2; ++side) {
        const float x0 = side == 0 ? width * 0.03f : width * 0.97f;
        const float h = height * (side == 0 ? 0.97f : 0.8f);
        for (int y = static_cast<int>(height - h); y < height; ++y) {
            const float t = (y + 0.5f - (height - h)) / h;
            const float tier = t * 11 - std::floor(t * 11);
            const float half = h * 0.16f * std::pow(t, 0.9f) * (0.55f + 0.45f * tier) *
                               (0.9f + 0.2f * Hash(y, side, seed + 9));
            for (int x = std::max(0, static_cast<int>(x0 - half - 1));
                 x < std::min(width, static_cast<int>(x0 + half + 2)); ++x) {
                float& c = cover[static_cast<std::size_t>(y) * width + x];
                c = std::max(c, std::clamp(half - std::fabs(x + 0.5f - x0) + 0.5f, 0.0f, 1.0f));
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.Blend(x, y, Rgb{0.015f, 0.03f, 0.025f}, cover[static_cast<std::size_t>(y) * width + x]);
            const float du = (x + 0.5f) / width - 0.5f, dv = (y + 0.5f) / height - 0.5f;
            // Comes after the blend so that the trees darken too. The factor is 1 in the centre
            // and about 0.73 in the corners.
            image.At(x, y) = Scale(image.At(x, y), 1 - 0.55f * (du * du + dv * dv));
        }
    }
    return image;
}
