// Bark, needle sprays, leaf clusters and fern fronds.
#include <algorithm>
#include <cmath>

#include "tools/modelgen/Shapes.h"
#include "tools/modelgen/Textures.h"

namespace modelgen {

namespace {

art::Image Transparent(int size) {
    art::Image image(size, size, {0, 0, 0});
    std::fill(image.alpha.begin(), image.alpha.end(), 0.0f);
    return image;
}

// Solid alpha and dilated colour, as alpha-tested cards need.
void FinishCard(art::Image& image) {
    art::CutAlpha(image, 0.5f);
    art::DilateColour(image, 0.5f);
}

art::Rgb Jitter(const art::Rgb& c, float amount, Random& random) {
    return art::Scale(c, 1.0f + amount * (random.Next() * 2 - 1));
}

// Needles along a twig from (x0, y0) to (x1, y1): pairs of strokes about `spread`
// radians off the twig, leaning towards its end, darker at the root and lighter at the
// tip. The twig goes down first and the needles over it, at uneven angles and spacing,
// so that a card seen close reads as a mass of needles and not as a frond with a rib.
void NeedleTwig(art::Image& image, float x0, float y0, float x1, float y1, float needle, float spacing,
                float spread, const NeedleStyle& style, float shade, Random& random) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 1) return;
    const float ux = dx / length, uy = dy / length;
    image.Capsule(x0, y0, x1, y1, 1.0f, art::Scale(art::Hex("#4d4430"), shade), true);
    for (float s = 0; s < length; s += spacing * random.Range(0.7f, 1.3f)) {
        const float t = s / length;
        const float px = x0 + ux * s, py = y0 + uy * s;
        const art::Rgb base = art::Mix(art::Hex(style.dark), art::Hex(style.mid), std::min(1.0f, t * 1.4f));
        const art::Rgb colour = art::Scale(art::Mix(base, art::Hex(style.tip), t * t * 0.8f), shade);
        const float reach = needle * (0.75f + 0.35f * random.Next()) * (1.0f - 0.35f * t);
        for (float side : {-1.0f, 1.0f}) {
            const float a = side * spread * random.Range(0.75f, 1.25f);
            const float nx = ux * std::cos(a) - uy * std::sin(a), ny = ux * std::sin(a) + uy * std::cos(a);
            image.Capsule(px, py, px + nx * reach, py + ny * reach, 1.3f, Jitter(colour, 0.12f, random), true);
        }
    }
}

// A fir's or spruce's needles stand 55 degrees off the twig.
constexpr float kSprayNeedleSpread = 0.96f;

// One spray filling the column [left, left + width) of the card: a main twig from the
// root at the bottom to the tip and side twigs of ragged length in a flattened triangle,
// widest a quarter of the way out, with gaps between them that the light comes through.
void NeedleSpray(art::Image& image, int left, int width, float density, float shade, const NeedleStyle& style,
                 Random& random) {
    const float cx = static_cast<float>(left) + width * 0.5f;
    const float bottom = image.height - 8.0f, top = 12.0f;
    const float needle = width * style.needleLength;
    const float spacing = 2.4f / density;
    NeedleTwig(image, cx, bottom, cx, top, needle * 1.1f, spacing, kSprayNeedleSpread, style, shade, random);
    int side = 1;
    for (float y = bottom - 20; y > top + 10; y -= random.Range(15.0f, 22.0f) / density) {
        side = -side;
        const float t = (bottom - y) / (bottom - top);
        const float outline = t < 0.25f ? 0.55f + 1.8f * t : 1.0f - (t - 0.25f) * 1.15f;
        const float reach = width * 0.48f * std::max(0.08f, outline) * random.Range(0.65f, 1.0f);
        const float angle = 0.95f + style.droop * (1 - t) + random.Range(-0.15f, 0.15f);
        const float ex = cx + side * reach * std::sin(angle), ey = y - reach * std::cos(angle);
        NeedleTwig(image, cx, y, ex, ey, needle, spacing, kSprayNeedleSpread, style, shade, random);
        if (reach > width * 0.2f) {
            const float bx = cx + (ex - cx) * 0.5f, by = y + (ey - y) * 0.5f, twig = reach * 0.3f;
            NeedleTwig(image, bx, by, bx + side * twig * std::sin(angle + 0.6f), by - twig * std::cos(angle + 0.6f),
                       needle * 0.85f, spacing, kSprayNeedleSpread, style, shade * 0.95f, random);
        }
    }
}

// One pine tuft filling the column [left, left + width) of the card: shoots fanning up
// from the root at the bottom, each a brush of long needles held close to it (30 degrees
// off), so that the card reads as a dense tuft of needles and not as a flat frond.
void PineTuft(art::Image& image, int left, int width, float shade, const NeedleStyle& style, Random& random) {
    const float cx = static_cast<float>(left) + width * 0.5f;
    const float bottom = image.height - 8.0f, top = 14.0f;
    constexpr int kShoots = 7;
    for (int i = 0; i < kShoots; ++i) {
        const float a = -0.75f + 1.5f * i / (kShoots - 1) + random.Range(-0.08f, 0.08f);
        const float length = (bottom - top) * (1.0f - 0.35f * std::fabs(a)) * random.Range(0.8f, 1.0f);
        const float ex = cx + std::sin(a) * length * 0.55f, ey = bottom - std::cos(a) * length;
        NeedleTwig(image, cx, bottom, ex, ey, width * style.needleLength, 3.0f, 0.52f, style,
                   shade * random.Range(0.85f, 1.05f), random);
    }
}

} // namespace

art::Image Bark(const BarkStyle& style) {
    constexpr int kSize = 256;
    art::Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            const float warp = art::PeriodicFbm(u * 8, v * 8, 8, style.seed, 4);
            const float ridge = 0.5f + 0.5f * std::sin(2 * kPi * (u * style.furrows + 0.6f * warp));
            const float grain = art::PeriodicFbm(u * 32, v * 32, 32, style.seed + 7, 3);
            const float plates = art::PeriodicFbm(u * 4, v * 4, 4, style.seed + 3, 3);
            art::Rgb c = art::Mix(art::Hex(style.furrow), art::Hex(style.base), std::pow(ridge, 0.6f));
            c = art::Mix(c, art::Hex(style.ridge), std::max(0.0f, ridge - 0.7f) * 2.5f * plates);
            image.At(x, y) = art::Scale(c, 1.0f + style.roughness * (grain - 0.5f));
        }
    }
    return image;
}

art::Image BirchBark() {
    constexpr int kSize = 256;
    art::Image image(kSize, kSize);
    Random random(41);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            const float cloud = art::PeriodicFbm(u * 6, v * 6, 6, 5, 4);
            image.At(x, y) = art::Mix(art::Hex("#dedbd2"), art::Hex("#b9b4a8"), cloud * 0.8f);
        }
    }
    // Lenticels: short dark dashes across the trunk, and a few broad dark patches.
    for (int i = 0; i < 140; ++i) {
        const float x = random.Range(0, kSize), y = random.Range(0, kSize);
        const float half = random.Range(4, 16);
        for (float shift : {-kSize * 1.0f, 0.0f, kSize * 1.0f})
            image.Capsule(x - half + shift, y, x + half + shift, y + random.Range(-1, 1), random.Range(0.7f, 1.6f),
                          art::Hex("#2b2b28"));
    }
    for (int i = 0; i < 10; ++i) {
        const float x = random.Range(0, kSize), y = random.Range(0, kSize), r = random.Range(6, 14);
        for (float shift : {-kSize * 1.0f, 0.0f, kSize * 1.0f})
            image.Capsule(x - r + shift, y, x + r + shift, y + random.Range(-4, 4), r * 0.45f, art::Hex("#3a3833"));
    }
    return image;
}

art::Image Needles(const NeedleStyle& style) {
    constexpr int kSize = 512;
    art::Image image = Transparent(kSize);
    Random random(static_cast<std::uint32_t>(style.seed));
    NeedleSpray(image, 0, kSize / 2, 1.0f, 1.0f, style, random);
    NeedleSpray(image, kSize / 2, kSize / 2, 1.25f, 0.72f, style, random);
    FinishCard(image);
    return image;
}

art::Image PineTufts(const NeedleStyle& style) {
    constexpr int kSize = 512;
    art::Image image = Transparent(kSize);
    Random random(static_cast<std::uint32_t>(style.seed));
    PineTuft(image, 0, kSize / 2, 1.0f, style, random);
    PineTuft(image, kSize / 2, kSize / 2, 0.72f, style, random);
    FinishCard(image);
    return image;
}

art::Image Leaves(const char* dark, const char* light, float leafSize, int seed) {
    constexpr int kSize = 512;
    art::Image image = Transparent(kSize);
    Random random(static_cast<std::uint32_t>(seed));
    // Loose sprays of leaves at the ends of twigs that fork from a short stem at the bottom,
    // with sky between them. The twigs are hair-thin and bend, so that a card seen close
    // shows no spokes from one point.
    const float rootX = kSize / 2.0f, rootY = kSize - 6.0f;
    const float forkX = rootX, forkY = rootY - kSize * 0.12f;
    image.Capsule(rootX, rootY, forkX, forkY, 1.6f, art::Hex("#4a3d2c"), true);
    for (int spray = 0; spray < 6; ++spray) {
        const float a = -1.15f + 2.3f * spray / 5.0f + random.Range(-0.15f, 0.15f);
        const float reach = kSize * random.Range(0.45f, 0.7f);
        const float cx = rootX + std::sin(a) * reach * 0.62f, cy = rootY - std::cos(a) * reach;
        const float bendX = forkX + (cx - forkX) * 0.55f, bendY = forkY + (cy - forkY) * 0.35f;
        image.Capsule(forkX, forkY, bendX, bendY, 1.0f, art::Hex("#4a3d2c"), true);
        image.Capsule(bendX, bendY, cx, cy, 0.8f, art::Hex("#4a3d2c"), true);
        const float radius = kSize * random.Range(0.13f, 0.19f);
        for (int i = 0; i < 110; ++i) {
            const float t = random.Range(0, 2 * kPi), d = radius * std::sqrt(random.Next());
            const float x = cx + std::cos(t) * d, y = cy + std::sin(t) * d;
            if (x < 8 || y < 8 || x > kSize - 8 || y > kSize - 8) continue;
            const float turn = random.Range(0, 2 * kPi), len = leafSize * random.Range(0.8f, 1.2f);
            // Leaves lower in the spray and further in are in shade.
            const float shade = 0.7f + 0.3f * (1.0f - d / radius) * 0.5f + 0.15f * (1.0f - y / kSize);
            const art::Rgb c = art::Scale(art::Mix(art::Hex(dark), art::Hex(light), random.Next()), shade);
            image.Capsule(x - std::cos(turn) * len * 0.5f, y - std::sin(turn) * len * 0.5f,
                          x + std::cos(turn) * len * 0.5f, y + std::sin(turn) * len * 0.5f, len * 0.32f, c, true);
        }
    }
    FinishCard(image);
    return image;
}

art::Image FernFrond() {
    constexpr int kSize = 512;
    art::Image image = Transparent(kSize);
    Random random(77);
    const float cx = kSize / 2.0f, bottom = kSize - 8.0f, top = 10.0f;
    // Paired pinnae with light between them, longest a third of the way up, each a tapering
    // row of lobes along its rib, angled towards the tip.
    for (float y = bottom - 60; y > top + 10; y -= 20.0f) {
        const float t = (bottom - y) / (bottom - top);
        const float reach = kSize * 0.46f * std::pow(std::max(0.0f, std::sin(kPi * std::pow(t, 0.7f))), 0.9f);
        for (float side : {-1.0f, 1.0f}) {
            const float ex = cx + side * reach * 0.9f, ey = y - reach * 0.45f;
            const art::Rgb c = art::Mix(art::Hex("#3f6426"), art::Hex("#6d9438"), t * 0.6f + random.Next() * 0.25f);
            const float step = 4.0f / std::max(reach, 4.0f);
            for (float s = 0.03f; s <= 1.0f; s += step) {
                const float px = cx + (ex - cx) * s, py = y + (ey - y) * s;
                const float lobe = std::max(1.5f, 7.5f * (1.0f - s * 0.75f) * std::min(1.0f, 0.3f + reach / 120.0f));
                image.Capsule(px, py - lobe, px, py + lobe * 0.7f, 2.2f, Jitter(c, 0.08f, random), true);
            }
            image.Capsule(cx, y, ex, ey, 1.1f, art::Hex("#4a5e2a"), true);
        }
    }
    image.Capsule(cx, bottom, cx, top, 2.4f, art::Hex("#5a6b30"), true);
    FinishCard(image);
    return image;
}

} // namespace modelgen
