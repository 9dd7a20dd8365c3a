// The sky's colours by direction: gradient, sun, clouds, the distant tree line and the ground.
#include "tools/skygen/SkyPicture.h"

#include <algorithm>
#include <cmath>

#include "tools/scene/SceneLayout.h"

namespace sky {

using art::Hex;
using art::Mix;
using art::Rgb;
using art::Scale;
using art::SmoothStep;

namespace {

constexpr float kDegreesPerRadian = 57.2957795f;

const Rgb kZenith = Hex("#4a6f9c");
const Rgb kHorizon = Hex("#9fb6cc");
const Rgb kNearSun = Hex("#e9d7b8");
const Rgb kGlowCore = Hex("#fff3d6"); // the thin cloud edges nearest the sun
const Rgb kGlowFalloff = Hex("#ffc978");
const Rgb kPaleHaze = Hex("#d6dadb");
const Rgb kCloudLit = Hex("#efe6da");
const Rgb kCloudShade = Hex("#8d98a8");
// Beyond the terrain's far edge the ground goes on in the olive of the terrain's distant
// slopes: lit away from the sun, in their own shade towards it.
const Rgb kGroundLit = Hex("#604f23");
const Rgb kGroundShaded = Hex("#423618");
// Nothing in the scene is pure white but the glyphs.
constexpr float kBrightest = 0.985f;

float Azimuth(const Vec3& d) {
    const float a = std::atan2(d.z, d.x) * kDegreesPerRadian;
    return a < 0 ? a + 360.0f : a;
}

float Elevation(const Vec3& d) {
    return std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kDegreesPerRadian;
}

// The shape of one ridge of the tree line.
struct RidgeStyle {
    float base, relief;      // degrees
    float shortest, tallest; // fir heights, degrees
    int seed;
    const char* colour;
};

// Far to near: each nearer ridge lower on the horizon, with taller and darker firs.
constexpr RidgeStyle kRidges[] = {
    {2.2f, 1.0f, 0.6f, 1.3f, 301, "#7c8790"},
    {0.9f, 1.3f, 1.0f, 2.2f, 302, "#6f7b84"},
    {-0.6f, 1.5f, 1.6f, 3.6f, 303, "#5d6b73"},
};
// How much haze lies over each ridge, far to near.
constexpr float kRidgeHaze[] = {0.62f, 0.42f, 0.22f};

Ridge MakeRidge(const RidgeStyle& style) {
    Ridge ridge{style.base, style.relief,      style.base + style.relief + style.tallest,
                style.seed, Hex(style.colour), {}};
    float azimuth = art::Hash(style.seed, 0, 1) * 0.5f;
    for (int i = 0; azimuth < 360.0f; ++i) {
        const float r = art::Hash(i, style.seed, 2);
        const float height = style.shortest + (style.tallest - style.shortest) * r * r;
        const float spread = 0.2f + 0.08f * art::Hash(i, style.seed, 3);
        // Clearings where the forest thins out, wide and slow around the horizon.
        const float thinning = art::PeriodicFbm(azimuth / 360.0f * 12.0f, 0.5f, 12, style.seed + 7, 3);
        if (art::Hash(i, style.seed, 4) < 0.15f + 0.85f * SmoothStep(0.3f, 0.5f, thinning))
            ridge.firs.push_back({azimuth, ridge.Outline(azimuth) - 0.25f * height, height, spread,
                                  5.0f + 4.0f * art::Hash(i, style.seed, 5), art::Hash(i, style.seed, 6)});
        azimuth += height * spread * (0.55f + 0.9f * art::Hash(i, style.seed, 8));
    }
    return ridge;
}

// The part of a fir's outline at `depth` below its top, as a share of its height: tiers of
// drooping branches, each widening downwards.
float FirHalfWidth(const DistantFir& fir, float depth) {
    if (depth <= 0.0f) return 0.0f;
    const float t = std::min(depth / fir.height, 1.0f);
    const float tier = t * fir.tiers + fir.tierPhase;
    const float withinTier = std::pow(tier - std::floor(tier), 0.8f);
    return fir.spread * fir.height * t * (0.55f + 0.45f * withinTier);
}

} // namespace

Vec3 Normalised(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 SunDirection() {
    const float a = scene::kSunAzimuth / kDegreesPerRadian, e = scene::kSunElevation / kDegreesPerRadian;
    return {std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a)};
}

float Ridge::Outline(float azimuth) const {
    const float n = art::PeriodicFbm(azimuth / 360.0f * 10.0f, 0.5f, 10, seed, 4);
    return base + relief * (2.0f * n - 1.0f);
}

float Ridge::Coverage(float azimuth, float elevation, float blur) const {
    if (elevation > top + blur) return 0.0f;
    float cover = std::clamp((Outline(azimuth) - elevation) / blur + 0.5f, 0.0f, 1.0f);
    if (cover >= 1.0f) return cover;
    const float reach = 0.3f * 3.6f + blur; // beyond any fir's half-width
    for (float shift : {-360.0f, 0.0f, 360.0f}) {
        const float at = azimuth + shift;
        auto fir = std::lower_bound(firs.begin(), firs.end(), at - reach,
                                    [](const DistantFir& f, float a) { return f.azimuth < a; });
        for (; fir != firs.end() && fir->azimuth <= at + reach && cover < 1.0f; ++fir) {
            const float depth = fir->foot + fir->height - elevation;
            if (depth <= 0.0f) continue;
            // Softened sideways by the branches' edges and downwards from the very tip.
            const float across = (FirHalfWidth(*fir, depth) - std::fabs(at - fir->azimuth)) / blur + 0.5f;
            cover = std::max(cover, std::clamp(across, 0.0f, 1.0f) * std::min(depth / blur, 1.0f));
        }
    }
    return cover;
}

SkyPicture::SkyPicture() : sun(SunDirection()) {
    for (const RidgeStyle& style : kRidges)
        ridges.push_back(MakeRidge(style));
}

float SkyPicture::TowardsSun(const Vec3& d) const {
    if (d.x == 0.0f && d.z == 0.0f) return 0.5f;
    const Vec3 level = Normalised({d.x, 0.0f, d.z}), sunLevel = Normalised({sun.x, 0.0f, sun.z});
    return 0.5f + 0.5f * Dot(level, sunLevel);
}

Rgb SkyPicture::Haze(const Vec3& d) const {
    return Mix(Mix(kHorizon, kPaleHaze, 0.55f), kNearSun, 0.75f * std::pow(TowardsSun(d), 3.0f));
}

Rgb SkyPicture::Ground(const Vec3& d) const {
    const Rgb ground = Mix(kGroundLit, kGroundShaded, std::pow(TowardsSun(d), 2.0f));
    // Broad patches of lighter and darker ground on the plane below, fading out towards the
    // horizon, where they would shrink to noise.
    const float k = 1.0f / (std::max(-d.y, 0.0f) + 0.03f);
    const float patches = art::GradientFbm(d.x * k * 0.6f + 11.3f, d.z * k * 0.6f - 4.1f, 83, 4);
    const float strength = SmoothStep(0.03f, 0.2f, -d.y);
    return Scale(ground, 1.0f + 0.24f * strength * (patches - 0.5f));
}

Rgb SkyPicture::Sky(const Vec3& d) const {
    const float height = std::pow(std::max(d.y, 0.0f), 0.5f);
    Rgb c = Mix(kHorizon, kZenith, SmoothStep(0.0f, 1.0f, height));
    const float cosine = std::clamp(Dot(d, sun), -1.0f, 1.0f);
    const float apart = std::acos(cosine); // radians from the sun
    const float warmth = std::pow(0.5f + 0.5f * cosine, 5.0f);
    c = Mix(c, kNearSun, warmth * (0.7f - 0.4f * height));
    c = Mix(c, Haze(d), 0.55f * (1.0f - SmoothStep(0.0f, 0.14f, std::max(d.y, 0.0f))));
    // Only a warm brightening round the sun: the sun itself is the glow drawn over the sky.
    return art::Add(c, Scale(kGlowFalloff, 0.1f * std::exp(-(apart * apart) / (0.3f * 0.3f))));
}

Rgb SkyPicture::Clouds(const Vec3& d, const Rgb& sky) const {
    if (d.y <= 0.01f) return sky;
    // A flat layer overhead, so the clouds close up in perspective towards the horizon.
    const float k = 1.0f / (d.y + 0.06f);
    const float px = d.x * k, pz = d.z * k;
    const float n = art::GradientFbm(px * 1.1f + 3.1f, pz * 1.8f - 7.3f, 71, 6);
    const float fade = SmoothStep(0.03f, 0.22f, d.y) * (1.0f - 0.4f * SmoothStep(0.5f, 0.95f, d.y));
    const float density = SmoothStep(0.5f, 0.68f, n) * fade;
    if (density <= 0.0f) return sky;
    // Denser towards the sun means that side is lit and this one lies in the cloud's shade.
    const Vec3 sunLevel = Normalised({sun.x, 0.0f, sun.z});
    const float towards = art::GradientFbm((px + 0.12f * sunLevel.x) * 1.1f + 3.1f,
                                           (pz + 0.12f * sunLevel.z) * 1.8f - 7.3f, 71, 6);
    const float shade = std::clamp((towards - n) * 5.0f + 0.5f, 0.0f, 1.0f);
    const float cosine = std::clamp(Dot(d, sun), -1.0f, 1.0f);
    const float apart = std::acos(cosine);
    Rgb cloud = Mix(kCloudLit, kCloudShade, 0.6f * shade);
    cloud = Mix(cloud, Mix(kGlowFalloff, kNearSun, 0.5f), 0.6f * std::pow(0.5f + 0.5f * cosine, 4.0f));
    // Thin edges near the sun glow.
    cloud = art::Add(cloud, Scale(kGlowCore, 0.4f * (1.0f - density) * std::exp(-(apart * apart) / 0.25f)));
    cloud = Mix(cloud, sky, 1.0f - SmoothStep(0.02f, 0.3f, d.y));
    return Mix(sky, cloud, 0.85f * density);
}

Rgb SkyPicture::TreeLine(const Vec3& d, float blur, const Rgb& behind) const {
    const float azimuth = Azimuth(d), elevation = Elevation(d);
    const Rgb haze = Haze(d);
    Rgb c = behind;
    for (std::size_t i = 0; i < ridges.size(); ++i) {
        const Ridge& ridge = ridges[i];
        const float cover = ridge.Coverage(azimuth, elevation, blur);
        if (cover <= 0.0f) continue;
        const float outline = ridge.Outline(azimuth);
        // Mist gathers low between the ridges.
        const float mist = 0.45f * (1.0f - SmoothStep(outline - 2.5f, outline + 1.0f, elevation));
        Rgb trees = Mix(ridge.colour, haze, std::min(kRidgeHaze[i] + mist, 0.9f));
        if (i + 1 == ridges.size())
            trees = Mix(trees, Ground(d), SmoothStep(outline, outline - 2.0f, elevation));
        c = Mix(c, trees, cover);
    }
    return c;
}

Rgb SkyPicture::Colour(const Vec3& d, float blur) const {
    Rgb c = TreeLine(d, blur, Clouds(d, Sky(d)));
    return {std::min(c.r, kBrightest), std::min(c.g, kBrightest), std::min(c.b, kBrightest)};
}

} // namespace sky
