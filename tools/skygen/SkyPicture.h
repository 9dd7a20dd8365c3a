// The valley's sky at late afternoon as a colour for every direction: a gradient from a
// pale, hazy horizon to a deeper blue zenith, warm light around the low sun, soft clouds on
// a layer overhead, three misty ridges of distant firs around the horizon and, below them,
// ground in the olive of the terrain's distant slopes. The picture depends on the direction alone, so anything that samples it by
// direction (the sky box's faces) joins without a seam.
#pragma once

#include <vector>

#include "tools/art/Image.h"

namespace sky {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

Vec3 Normalised(const Vec3& v);
float Dot(const Vec3& a, const Vec3& b);

// The direction towards the sun, where the scene layout has it.
Vec3 SunDirection();

// A fir on a ridge: where it stands (azimuth, degrees), where its foot is and how tall it
// is (elevation, degrees), its half-width at the foot as a share of its height, and its
// branch tiers.
struct DistantFir {
    float azimuth, foot, height, spread, tiers, tierPhase;
};

// One ridge of the tree line: its outline around the horizon and its firs, sorted by azimuth.
struct Ridge {
    float base, relief; // mean elevation and half the span of its outline, degrees
    float top;          // the highest elevation it reaches, fir tips included
    int seed;
    art::Rgb colour;
    std::vector<DistantFir> firs;

    float Outline(float azimuth) const;
    // How much of the direction (azimuth, elevation) the ridge and its firs cover, 0 to 1,
    // with edges softened over `blur` degrees.
    float Coverage(float azimuth, float elevation, float blur) const;
};

class SkyPicture {
public:
    SkyPicture();

    // The colour seen along the unit direction d (y up); blur is the angular size of a
    // sample, in degrees, over which the tree line's edges are softened.
    art::Rgb Colour(const Vec3& d, float blur) const;

    const std::vector<Ridge>& Ridges() const { return ridges; }

private:
    art::Rgb Sky(const Vec3& d) const;
    art::Rgb Clouds(const Vec3& d, const art::Rgb& sky) const;
    // 1 looking level towards the sun, 0 away from it; 0.5 straight up or down.
    float TowardsSun(const Vec3& d) const;
    art::Rgb Haze(const Vec3& d) const;
    art::Rgb Ground(const Vec3& d) const;
    art::Rgb TreeLine(const Vec3& d, float blur, const art::Rgb& behind) const;

    Vec3 sun;
    std::vector<Ridge> ridges; // far to near
};

} // namespace sky
