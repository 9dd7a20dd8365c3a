// The generated sky media as the saver reads them: the face list names six pictures that
// archive 453 holds, neighbouring faces agree along every shared edge of the box, the sky is
// brighter and warmer towards the sun with a darker tree line and ground below, and the
// sprites carry the alpha their blending needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/MediaArchive.h"
#include "landscape/SkyBox.h"
#include "tests/tools/GeneratedMedia.h"

namespace {

// Half extents of the box. Dividing a surface point by them brings each axis to -1..1, the range
// Mapping works in.
constexpr float S = SkyBox::kHalfSize, H = SkyBox::kHalfHeight;

// Channels keep the 0 to 255 scale of the pictures, so the limits in the tests are in 8-bit steps.
// Brightness is the plain mean, with no weighting by channel.
struct Colour {
    float r = 0, g = 0, b = 0;
    float Brightness() const { return (r + g + b) / 3; }
};

// Bilinear sample at texture coordinates (u, v), channels 0 to 255.
Colour Sample(const Image& image, float u, float v) {
    // Texel centres lie at half-integers: for a width of 1024, u = 0.5 gives x = 511.5, midway
    // between texels 511 and 512.
    const float x = u * image.width - 0.5f, y = v * image.height - 0.5f;
    // Stopping at width - 2 keeps x0 + 1 inside the picture, which must be at least two texels
    // each way. Past the outer texel centres the clamped fraction repeats the border: u = 1 gives
    // x = 1023.5, x0 = 1022 and fx = 1, so texel 1023 alone counts.
    const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, image.width - 2);
    const int y0 = std::clamp(static_cast<int>(std::floor(y)), 0, image.height - 2);
    const float fx = std::clamp(x - x0, 0.0f, 1.0f), fy = std::clamp(y - y0, 0.0f, 1.0f);
    float c[3] = {};
    for (int k = 0; k < 3; ++k) {
        const float top = image.Pixel(x0, y0)[k] * (1 - fx) + image.Pixel(x0 + 1, y0)[k] * fx;
        const float bottom = image.Pixel(x0, y0 + 1)[k] * (1 - fx) + image.Pixel(x0 + 1, y0 + 1)[k] * fx;
        c[k] = top * (1 - fy) + bottom * fy;
    }
    return {c[0], c[1], c[2]};
}

// The plane of each face: axis (0 x, 1 y, 2 z) and its coordinate.
struct FacePlane {
    int axis;
    float at;
};
// Indexed by face number, in the same order as the rows in Mapping, the list's faces and the
// suffixes tested below; reordering one means reordering all.
constexpr FacePlane kPlanes[kSkyFaces] = {{2, S}, {2, -S}, {0, -S}, {0, S}, {1, H}, {1, -H}};

// Where a point of face f lies in its picture: the box's mapping in closed form.
void Mapping(int face, const float p[3], float* u, float* v) {
    // The inset keeps the box's edges just inside the picture's border: on face 0, x = S gives u =
    // kEdgeInset and x = -S gives 1 - kEdgeInset.
    const float k = 0.5f - SkyBox::kEdgeInset;
    const float x = p[0] / S, y = p[1] / H, z = p[2] / S;
    // All six rows are computed and one is picked, so p must lie on the plane of the given face
    // for the result to mean anything. The corner (S, H, S) belongs to faces 0, 3 and 4 and maps
    // to (inset, inset), (1 - inset, inset) and (1 - inset, 1 - inset).
    const float mapped[kSkyFaces][2] = {{0.5f - k * x, 0.5f - k * y}, {0.5f + k * x, 0.5f - k * y},
                                        {0.5f - k * z, 0.5f - k * y}, {0.5f + k * z, 0.5f - k * y},
                                        {0.5f + k * z, 0.5f + k * x}, {0.5f + k * x, 0.5f - k * z}};
    *u = mapped[face][0];
    *v = mapped[face][1];
}

class SkyMedia : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the six pictures are decoded a single time and
    // the tests only read them. The assertions leave the function before sets[0] is touched if the
    // list fails to parse or holds no set.
    static void SetUpTestSuite() {
        const std::vector<std::uint8_t> list = ReadFile(kMedia + "Data/SkyBox.esb");
        std::vector<SkyFaceSet> sets;
        ASSERT_TRUE(ParseSkyBoxFile(list.data(), static_cast<std::uint32_t>(list.size()), &sets));
        ASSERT_EQ(sets.size(), 1u);
        for (int face = 0; face < kSkyFaces; ++face) {
            names[face] = sets[0].faces[face].name;
            faces[face] = Decode(names[face]);
        }
    }

    // The colour the sky box shows along direction d.
    static Colour Towards(float x, float y, float z) {
        // Scales the direction until it touches the box: the axis with the largest ratio lands on
        // its plane, the others stay within theirs. Straight down gives reach = 1 / H and p = (0,
        // -H, 0), the middle of face 5. The direction need not have unit length but must not be
        // zero.
        const float reach = std::max({std::fabs(x) / S, std::fabs(y) / H, std::fabs(z) / S});
        const float p[3] = {x / reach, y / reach, z / reach};
        int face = 0;
        // The tolerance absorbs rounding from the division. On an edge two or three planes match
        // and the highest face number wins.
        for (int f = 0; f < kSkyFaces; ++f)
            if (std::fabs(p[kPlanes[f].axis] - kPlanes[f].at) < 1e-3f) face = f;
        float u = 0, v = 0;
        Mapping(face, p, &u, &v);
        return Sample(faces[face], u, v);
    }

    // The mean over a patch of sky 30 degrees wide and 16 high around (azimuth, elevation).
    static Colour Around(float azimuth, float elevation) {
        Colour sum;
        int n = 0;
        // Counting n in the loop keeps the mean right even if rounding in the 1.6 steps gains or
        // loses the last elevation.
        for (float a = -15; a <= 15; a += 1.5f)
            for (float e = -8; e <= 8; e += 1.6f, ++n) {
                const Colour c = AtAngles(azimuth + a, elevation + e);
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            }
        return {sum.r / n, sum.g / n, sum.b / n};
    }

    static Colour AtAngles(float azimuth, float elevation) {
        // Azimuth 0 points along +x and 90 along +z; positive elevation is up.
        const float a = azimuth * kRadiansPerDegree, e = elevation * kRadiansPerDegree;
        return Towards(std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a));
    }

    static inline std::array<std::string, kSkyFaces> names;
    static inline std::array<Image, kSkyFaces> faces;
};

TEST_F(SkyMedia, TheListNamesSixFacePicturesThatTheArchiveHolds) {
    const std::vector<std::uint8_t> archive = ReadFile(std::string(FM_BINARY_DIR) + "/gen/MediaData453.rar");
    ASSERT_FALSE(archive.empty());
    MemoryFile file{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    const char* suffixes[kSkyFaces] = {"_bk.jpg", "_ft.jpg", "_rt.jpg", "_lf.jpg", "_up.jpg", "_dn.jpg"};
    for (int face = 0; face < kSkyFaces; ++face) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(names[face].rfind("Texture/SkyBox/", 0), 0u) << names[face];
        EXPECT_TRUE(names[face].ends_with(suffixes[face])) << names[face];
        void* bytes = nullptr;
        std::uint32_t size = 0;
        // One file object serves all six extractions, so its read position goes back to the
        // archive's start each time.
        file.offset = 0;
        EXPECT_EQ(ExtractFromArchive(&bytes, &size, names[face].c_str(), &file, kSceneArchivePassword), 1)
            << names[face];
        // The extracted buffer is the caller's to free. It starts null, so freeing is harmless if
        // nothing was handed out.
        std::free(bytes);
        EXPECT_EQ(faces[face].width, 1024);
        EXPECT_EQ(faces[face].height, 1024);
    }
}

TEST_F(SkyMedia, NeighbouringFacesAgreeAlongEverySharedEdge) {
    int edges = 0;
    for (int f = 0; f < kSkyFaces; ++f)
        for (int g = f + 1; g < kSkyFaces; ++g) {
            if (kPlanes[f].axis == kPlanes[g].axis) continue; // opposite faces share nothing
            ++edges;
            // The axis numbers sum to 3, so subtracting two leaves the one the edge runs along:
            // faces 0 (z) and 4 (y) leave 0, the x axis.
            const int along = 3 - kPlanes[f].axis - kPlanes[g].axis;
            const float half = along == 1 ? H : S;
            float total = 0, worst = 0;
            constexpr int kSamples = 400;
            for (int i = 0; i < kSamples; ++i) {
                float p[3];
                p[kPlanes[f].axis] = kPlanes[f].at;
                p[kPlanes[g].axis] = kPlanes[g].at;
                // Samples sit mid-interval, from -0.9975 to 0.9975 of the half length, so the
                // corners where three faces meet are left out.
                p[along] = half * (2.0f * (i + 0.5f) / kSamples - 1.0f);
                float uf = 0, vf = 0, ug = 0, vg = 0;
                Mapping(f, p, &uf, &vf);
                Mapping(g, p, &ug, &vg);
                const Colour a = Sample(faces[f], uf, vf), b = Sample(faces[g], ug, vg);
                const float d = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
                total += d;
                worst = std::max(worst, d);
            }
            // The mean catches a faint step along a whole edge, the worst sample a short break the
            // mean would hide: 10 samples off by 50 add only 1.25 to it.
            EXPECT_LT(total / kSamples, 2.5f) << "faces " << f << " and " << g;
            EXPECT_LT(worst, 16.0f) << "faces " << f << " and " << g;
        }
    // Six faces form 15 pairs; the three opposite ones drop out.
    EXPECT_EQ(edges, 12);
}

TEST_F(SkyMedia, TheSkyIsBrightestAndWarmestTowardsTheLowSun) {
    // The scene's light travels along about (0.66, -0.34, 0.66), so the sun stands the opposite
    // way, at azimuth 225 and elevation 20.
    const Colour sun = Around(225, 20), away = Around(45, 20), side = Around(135, 20);
    EXPECT_GT(sun.Brightness(), away.Brightness() + 40);
    EXPECT_GT(sun.Brightness(), side.Brightness() + 20);
    EXPECT_GT(sun.r - sun.b, away.r - away.b + 30) << "warm towards the sun, cool away from it";
    EXPECT_GT(away.b, away.r) << "blue away from the sun";
    const Colour zenith = Around(45, 78), horizon = Around(45, 9);
    EXPECT_LT(zenith.Brightness(), horizon.Brightness()) << "deeper blue overhead than at the hazy horizon";
}

TEST_F(SkyMedia, ATreeLineRingsTheHorizonAboveTheGround) {
    for (int azimuth = 0; azimuth < 360; azimuth += 15) {
        const Colour sky = AtAngles(azimuth, 8), ground = AtAngles(azimuth, -40);
        // The darkest point of the band where the ridges stand.
        Colour trees = sky;
        // Ridge height varies with azimuth, so the band is searched in fine steps instead of read
        // at one elevation.
        for (float elevation = -1.5f; elevation <= 3.0f; elevation += 0.1f) {
            const Colour c = AtAngles(static_cast<float>(azimuth), elevation);
            if (c.Brightness() < trees.Brightness()) trees = c;
        }
        EXPECT_LT(trees.Brightness(), sky.Brightness() - 15) << "a tree line at " << azimuth;
        // Haze keeps the tree line close to the sky behind it.
        EXPECT_GT(trees.Brightness(), sky.Brightness() - 110) << azimuth;
        EXPECT_LT(ground.Brightness(), 80) << azimuth;
        EXPECT_LT(ground.Brightness(), trees.Brightness()) << azimuth;
        // Below the tree line the ground carries the terrain on: olive, and without a band.
        EXPECT_GT(ground.r, ground.b + 15) << azimuth;
        Colour above = AtAngles(static_cast<float>(azimuth), -4.0f);
        // Each step is compared with the one before, so slow shading down to -60 passes while a
        // sharp band fails.
        for (float elevation = -5.0f; elevation >= -60.0f; elevation -= 1.0f) {
            const Colour c = AtAngles(static_cast<float>(azimuth), elevation);
            EXPECT_LT(std::fabs(c.Brightness() - above.Brightness()), 6.0f) << azimuth << " at " << elevation;
            above = c;
        }
    }
    const Colour below = Towards(0, -1, 0);
    EXPECT_LT(below.Brightness(), 80);
    EXPECT_GT(below.Brightness(), 20) << "dark, not black";
}

TEST(SkySprites, TheGlowAndThePuffFadeOutFromTheirCentres) {
    struct Case {
        const char* entry;
        int side;
        float centreAlpha; // at least
    };
    for (const Case& c : {Case{"Texture/corona.tga", 256, 240}, Case{"Texture/smoke.tga", 128, 120}}) {
        SCOPED_TRACE(c.entry);
        const Image image = Decode(c.entry);
        ASSERT_EQ(image.width, c.side);
        ASSERT_EQ(image.height, c.side);
        EXPECT_TRUE(image.hasAlpha);
        const int mid = c.side / 2;
        EXPECT_GE(image.Pixel(mid, mid)[3], c.centreAlpha);
        for (int corner : {0, c.side - 1}) {
            EXPECT_EQ(image.Pixel(corner, corner)[3], 0);
            // The middle of the top and bottom borders is tested too, since clear corners alone
            // would not rule out a glow cut off at the sides.
            EXPECT_EQ(image.Pixel(mid, corner)[3], 0) << "no square edge";
        }
        // Colour under transparent texels is the sprite's own, so no dark fringe filters in.
        const std::uint8_t* edge = image.Pixel(0, mid);
        EXPECT_GT(edge[0] + edge[1] + edge[2], 3 * 100);
    }
    const Image corona = Decode("Texture/corona.tga");
    // Walks right from the centre column; equal neighbours are allowed, a rise is not.
    for (int x = 129; x < 256; ++x)
        EXPECT_LE(corona.Pixel(x, 128)[3], corona.Pixel(x - 1, 128)[3])
            << "the glow falls off steadily, " << x;
}

TEST(SkySprites, TheFlareRingsAreBrightestAwayFromTheirCentres) {
    for (const char* entry : {"Texture/coronacircle.tga", "Texture/coronaringa.tga"}) {
        const Image ring = Decode(entry);
        ASSERT_EQ(ring.width, 128) << entry;
        // An offset from the centre column, not a column itself. The strict comparison keeps the
        // innermost of equal peaks, which must lie 41 to 57 texels out of 64.
        int brightest = 0;
        for (int x = 64; x < 128; ++x)
            if (ring.Pixel(x, 64)[3] > ring.Pixel(brightest + 64, 64)[3]) brightest = x - 64;
        EXPECT_GT(brightest, 40) << entry;
        EXPECT_LT(brightest, 58) << entry;
        EXPECT_EQ(ring.Pixel(0, 0)[3], 0) << entry;
    }
}

} // namespace
