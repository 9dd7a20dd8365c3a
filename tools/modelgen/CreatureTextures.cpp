// Feathers, moth wings and dragonfly wings: each card holds the wing shapes in its left half
// (span along v from the root at the top, chord along u from the leading edge) and the
// body colours in its right half (u around the body: the back first, then the belly).
#include <algorithm>
#include <cmath>

#include "tools/modelgen/Shapes.h"
#include "tools/modelgen/Textures.h"

namespace modelgen {

namespace {

// Runs paint(u, v) over the rectangle of the image in fractions [u0, u1) x [v0, v1), with
// u and v local to it; paint returns the colour and sets the alpha.
template <class Paint> void Region(art::Image& image, float u0, float v0, float u1, float v1, Paint paint) {
    const int x0 = static_cast<int>(u0 * image.width), x1 = static_cast<int>(u1 * image.width);
    const int y0 = static_cast<int>(v0 * image.height), y1 = static_cast<int>(v1 * image.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float u = (x + 0.5f - x0) / (x1 - x0), v = (y + 0.5f - y0) / (y1 - y0);
            float& alpha = image.alpha[static_cast<std::size_t>(y) * image.width + x];
            image.At(x, y) = paint(u, v, alpha);
        }
}

art::Image Blank(int size) {
    art::Image image(size, size, {0, 0, 0});
    std::fill(image.alpha.begin(), image.alpha.end(), 0.0f);
    return image;
}

void Finish(art::Image& image) {
    art::DilateColour(image, 0.01f);
}

} // namespace

art::Image BirdFeathers() {
    art::Image image = Blank(256);
    // The wing: broad at the root, primaries fanned at the tip, darker towards it.
    Region(image, 0.0f, 0.0f, 0.5f, 1.0f, [](float c, float s, float& alpha) {
        const float feather = s > 0.45f ? 0.18f * std::fabs(std::sin(kPi * 9 * s)) * (s - 0.45f) * 2 : 0.0f;
        const float chord = (0.92f - 0.45f * s * s) * (1.0f - feather);
        const float tip = s > 0.9f ? std::sqrt(std::max(0.0f, 1.0f - (s - 0.9f) * (s - 0.9f) * 100)) : 1.0f;
        alpha = c > 0.04f && c < 0.04f + chord * tip ? 1.0f : 0.0f;
        const float bar = 0.5f + 0.5f * std::sin(kPi * 14 * c + s * 3);
        art::Rgb colour = art::Mix(art::Hex("#6b5a44"), art::Hex("#3b322a"), std::min(1.0f, s * 1.2f + c * 0.3f));
        return art::Mix(colour, art::Hex("#8a7a62"), bar * 0.25f * (1.0f - s));
    });
    // The body: brown back, then the pale speckled breast.
    Region(image, 0.5f, 0.0f, 1.0f, 1.0f, [](float u, float v, float& alpha) {
        alpha = 1.0f;
        const float speck = art::Hash(static_cast<int>(u * 40), static_cast<int>(v * 40), 3);
        if (u < 0.5f) return art::Mix(art::Hex("#5e4e3a"), art::Hex("#6e5e48"), speck);
        return speck > 0.8f ? art::Hex("#5a4a38") : art::Mix(art::Hex("#b8a888"), art::Hex("#a89070"), v);
    });
    Finish(image);
    return image;
}

art::Image MothWings() {
    art::Image image = Blank(256);
    // Forewing (upper) and hindwing (lower quarter) of the left half, pale tan with darker bands and
    // an eye spot; the right half is the furry body.
    // The forewing widens from the root to a rounded outer margin; the hindwing is a fan.
    auto wing = [](float s, float c, bool fore, float& alpha) {
        const float outline = fore ? 0.25f + 0.7f * std::min(1.0f, s * 1.25f) : 0.85f * std::sqrt(std::sin(kPi * std::min(1.0f, s * 0.95f + 0.05f)));
        const float round = s > 0.8f ? std::sqrt(std::max(0.0f, 1.0f - (s - 0.8f) * (s - 0.8f) * 25)) : 1.0f;
        const float chord = outline * round;
        alpha = c > 0.04f && c < 0.04f + chord ? 1.0f : 0.0f;
        const float band = 0.5f + 0.5f * std::cos(kPi * 7 * (s + 0.2f * c));
        const float dx = s - 0.62f, dy = c - 0.45f * chord;
        const float eye = std::sqrt(dx * dx + dy * dy * 4);
        art::Rgb colour = art::Mix(art::Hex("#a6926e"), art::Hex("#7c6a50"), band * 0.6f);
        if (fore && eye < 0.07f) colour = eye < 0.035f ? art::Hex("#2e2620") : art::Hex("#d8c8a0");
        return art::Mix(colour, art::Hex("#5c4c3a"), std::max(0.0f, c - chord * 0.8f) * 4);
    };
    Region(image, 0.0f, 0.0f, 0.5f, 0.5f, [&](float c, float s, float& alpha) { return wing(s, c, true, alpha); });
    Region(image, 0.0f, 0.5f, 0.5f, 1.0f, [&](float c, float s, float& alpha) { return wing(s, c, false, alpha); });
    Region(image, 0.5f, 0.0f, 1.0f, 1.0f, [](float u, float v, float& alpha) {
        alpha = 1.0f;
        return art::Mix(art::Hex("#8a7658"), art::Hex("#6a5a44"), art::Hash(static_cast<int>(u * 30), static_cast<int>(v * 30), 5));
    });
    Finish(image);
    return image;
}

art::Image DragonflyWings() {
    art::Image image = Blank(256);
    // Long narrow wings with a dark pterostigma near the tip, the membrane glassy (a little
    // above half alpha) and the veins and edges solid.
    Region(image, 0.0f, 0.0f, 0.5f, 1.0f, [](float c, float s, float& alpha) {
        const float half = c < 0.5f ? c * 2 : (c - 0.5f) * 2; // fore and hind wing side by side
        const float chord = 0.55f + 0.3f * std::sin(kPi * std::min(1.0f, s * 1.4f));
        const bool inside = half > 0.2f && half < 0.2f + chord * 0.75f && s < 0.98f;
        const bool vein = std::fabs(std::sin(kPi * 18 * s)) < 0.12f || std::fabs(half - 0.32f) < 0.02f ||
                          half < 0.24f || half > 0.16f + chord * 0.75f;
        const bool stigma = s > 0.82f && s < 0.9f && half < 0.35f;
        alpha = inside ? (vein || stigma ? 1.0f : 0.45f) : 0.0f;
        if (stigma) return art::Hex("#2a2420");
        return vein ? art::Hex("#3a4a4c") : art::Hex("#c9d6cf");
    });
    // The body: metallic blue-green with dark rings, and the eyes.
    Region(image, 0.5f, 0.0f, 1.0f, 1.0f, [](float u, float v, float& alpha) {
        alpha = 1.0f;
        if (v > 0.86f) return art::Mix(art::Hex("#3a5a3a"), art::Hex("#6a8a52"), u);
        const float ring = std::fabs(std::sin(kPi * 10 * v));
        return ring < 0.15f ? art::Hex("#1e2a2a") : art::Mix(art::Hex("#2f6f7a"), art::Hex("#4a8a7a"), u);
    });
    Finish(image);
    return image;
}

} // namespace modelgen
