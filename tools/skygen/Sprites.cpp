// The glow, flare and smoke sprites, each drawn by its distance from the centre.
#include "tools/skygen/Sprites.h"

#include <cmath>
#include <functional>

namespace sky {

using art::Hex;
using art::Mix;
using art::Rgb;
using art::SmoothStep;

namespace {

struct Texel {
    Rgb colour;
    float alpha;
};

// Every texel from its offset (x, y) from the centre, in units of half the side.
art::Image Radial(int side, const std::function<Texel(float x, float y)>& shade) {
    art::Image image(side, side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = (i + 0.5f) / side * 2.0f - 1.0f, y = (j + 0.5f) / side * 2.0f - 1.0f;
            const Texel t = shade(x, y);
            image.At(i, j) = t.colour;
            image.alpha[static_cast<std::size_t>(j) * side + i] = std::clamp(t.alpha, 0.0f, 1.0f);
        }
    return image;
}

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

} // namespace

art::Image CoronaGlow(int side) {
    const Rgb core = Hex("#fff3d6"), falloff = Hex("#ffc978");
    return Radial(side, [&](float x, float y) {
        const float r = Length(x, y);
        // A small, solid core in a halo that falls off fast: the shaft pass squares and spreads
        // the glow, so any wide bright part would swell into a disc.
        const float alpha = 0.9f * std::exp(-(r * r) / 0.004f) + 0.35f * std::exp(-(r * r) / 0.02f) +
                            0.15f * std::exp(-(r * r) / 0.1f) + 0.06f * std::exp(-(r * r) / 0.35f);
        return Texel{Mix(core, falloff, SmoothStep(0.05f, 0.6f, r)), alpha * SmoothStep(1.0f, 0.8f, r)};
    });
}

art::Image FlareCircle(int side) {
    const Rgb tint = Hex("#f6e7cf");
    return Radial(side, [&](float x, float y) {
        const float r = Length(x, y);
        const float rim = std::exp(-std::pow((r - 0.82f) / 0.07f, 2.0f));
        return Texel{tint, (0.25f + 0.3f * r * r + 0.45f * rim) * SmoothStep(0.97f, 0.88f, r)};
    });
}

art::Image FlareRing(int side) {
    const Rgb tint = Hex("#f2e1cc");
    return Radial(side, [&](float x, float y) {
        const float r = Length(x, y);
        return Texel{tint, 0.9f * std::exp(-std::pow((r - 0.72f) / 0.06f, 2.0f))};
    });
}

art::Image SmokePuff(int side) {
    const Rgb lit = Hex("#d9d6d0"), shade = Hex("#9ea4aa");
    return Radial(side, [&](float x, float y) {
        const float r = Length(x, y);
        // A lumpy edge: the puff's radius wanders with the angle and with fine noise.
        const float billow = art::Fbm(x * 3.0f + 11.0f, y * 3.0f + 5.0f, 41, 4);
        const float edge = 0.62f + 0.3f * billow;
        const float body = SmoothStep(edge, edge * 0.35f, r);
        const float grain = 0.8f + 0.4f * art::Fbm(x * 7.0f - 2.0f, y * 7.0f + 9.0f, 42, 3);
        // Lit from above: the lower half of the puff is in its own shade.
        const Rgb colour = Mix(lit, shade, SmoothStep(-0.6f, 0.8f, y) * 0.7f);
        return Texel{colour, 0.85f * body * grain * SmoothStep(1.0f, 0.85f, r)};
    });
}

} // namespace sky
