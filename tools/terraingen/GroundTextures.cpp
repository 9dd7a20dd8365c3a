// Painting the ground textures from periodic noise, wrapped strokes and periodic cells.
#include "tools/terraingen/GroundTextures.h"

#include <algorithm>
#include <cmath>

namespace terraingen {

namespace {

using art::Rgb;

// Periodic noise over the whole image with `period` lattice cells across it.
class TileNoise {
public:
    // The scale turns pixels into lattice cells: period 8 on a 512 pixel image gives 1/64, so a
    // cell is 64 pixels wide. The period is a whole number so that the last cell meets the first.
    TileNoise(int size, int period, int seed, int octaves)
        : size(size), scale(static_cast<float>(period) / static_cast<float>(size)), period(period), seed(seed),
          octaves(octaves) {}
    float operator()(int x, int y) const { return At(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f); }
    // At a point in pixels; any point, since the noise wraps with the image.
    float At(float x, float y) const { return art::PeriodicFbm(x * scale, y * scale, period, seed, octaves); }
    // At pixel (x, y) pushed up to `pixels` away along the two components of `warp` (the
    // second read half an image further on): the lattice's squares melt into irregular,
    // rounded patches, and the image still wraps.
    float Warped(int x, int y, const TileNoise& warp, float pixels) const {
        // Reading the same noise half an image away gives a second offset that does not follow the
        // first, so points are not all pushed along one diagonal.
        const float half = static_cast<float>(size) / 2;
        // Maps noise of 0 to 1 onto -pixels to +pixels: 0.75 with 24 pixels gives a push of 12.
        const float dx = 2 * pixels * (warp(x, y) - 0.5f);
        const float dy = 2 * pixels * (warp.At(static_cast<float>(x) + half, static_cast<float>(y) + half) - 0.5f);
        return At(static_cast<float>(x) + 0.5f + dx, static_cast<float>(y) + 0.5f + dy);
    }

private:
    int size;
    float scale;
    int period, seed, octaves;
};

// Scales every pixel by 1 + amount x (noise - 0.5): the fine grain.
void AddGrain(art::Image& image, const TileNoise& noise, float amount) {
    // Noise of 0.5 leaves a pixel as it is. With an amount of 0.12, noise from 0 to 1 scales it by
    // 0.94 to 1.06.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.At(x, y) = art::Scale(image.At(x, y), 1 + amount * (noise(x, y) - 0.5f));
}

// Random short strokes, the same ones every run: blades of grass, needles, twigs.
struct Strokes {
    // Lengths and radius are in pixels, so they don't grow with the image, while noise patches do.
    // Callers derive the count from the image's area to keep the density the same at each size.
    int count;
    float minLength, maxLength, radius;
    int seed;
};

// Each property of stroke i hashes i with its own number, 0 to 4, so position, angle, length and
// colour vary independently. Raising the count adds strokes without moving the earlier ones.
// colourOf turns the last hash into a colour.
template <class Colour> void DrawStrokes(art::Image& image, const Strokes& strokes, const Colour& colourOf) {
    for (int i = 0; i < strokes.count; ++i) {
        const float x = art::Hash(i, 0, strokes.seed) * static_cast<float>(image.width);
        const float y = art::Hash(i, 1, strokes.seed) * static_cast<float>(image.height);
        const float angle = art::Hash(i, 2, strokes.seed) * 6.2831853f;
        const float length =
            strokes.minLength + (strokes.maxLength - strokes.minLength) * art::Hash(i, 3, strokes.seed);
        const float dx = std::cos(angle) * length, dy = std::sin(angle) * length;
        // The end point may lie outside the image; the wrapped drawing carries the stroke on at
        // the opposite edge.
        image.WrappedCapsule(x, y, x + dx, y + dy, strokes.radius, colourOf(art::Hash(i, 4, strokes.seed)));
    }
}

// Light on a height field of the image (heights in pixels): 1 where flat, brighter on the
// sides that face the sun (the image's upper left, 20 degrees up), darker away from it.
float Relief(const std::vector<float>& height, int size, int x, int y, float strength) {
    // The size is added before the remainder because -1 % size is -1 in C++. This way column -1
    // reads column size - 1, and slopes at the edges match across the seam.
    const auto at = [&](int i, int j) { return height[static_cast<std::size_t>((j + size) % size) * size + (i + size) % size]; };
    // Central differences: the neighbours are two pixels apart, hence the half.
    const float dx = (at(x + 1, y) - at(x - 1, y)) * 0.5f, dy = (at(x, y + 1) - at(x, y - 1)) * 0.5f;
    const float nx = -dx, ny = -dy, nz = 1;
    const float lx = -0.6645f, ly = -0.6645f, lz = 0.3420f;
    const float lit = (nx * lx + ny * ly + nz * lz) / std::sqrt(nx * nx + ny * ny + nz * nz);
    // Flat ground has lit equal to lz and gives exactly 1. With a strength of 0.35, a side turned
    // fully away gives 0.65 and one facing the sun squarely about 1.67.
    return 1 + strength * (std::max(lit, 0.0f) / lz - 1);
}

art::Image Meadow(int size) {
    art::Image image(size, size);
    const TileNoise coarse(size, 4, 11, 3), patches(size, 8, 12, 3), grain(size, 128, 13, 2);
    const Rgb moss = art::Hex("#4f6b2e"), grass = art::Hex("#6f8a3a"), light = art::Hex("#8fa64a"), dry = art::Hex("#b5a968");
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) = art::Mix(moss, grass, 0.35f + 0.5f * coarse(x, y));
    // One blade for every 28 pixels, about 37,000 on a 1024 pixel image, enough to overlap into a
    // sward.
    const int blades = size * size / 28;
    DrawStrokes(image, {blades, 5, 13, 0.9f, 14}, [&](float pick) {
        // About one blade in eight is dry. The factor 4 takes these at most 0.48 of the way from
        // dry to light.
        if (pick > 0.88f) return art::Mix(dry, light, (pick - 0.88f) * 4);
        return art::Mix(grass, light, pick / 0.88f);
    });
    // Drier and lusher patches, seen from the ridge.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Patches start at noise 0.5 and are full from 0.8, where the colour has moved 22
            // percent towards dry. Coming after the blades, they tint those too.
            const float p = patches(x, y);
            image.At(x, y) = art::Mix(image.At(x, y), art::Mix(image.At(x, y), dry, 0.22f), art::SmoothStep(0.5f, 0.8f, p));
        }
    AddGrain(image, grain, 0.12f);
    return image;
}

art::Image ForestFloor(int size) {
    art::Image image(size, size);
    const TileNoise coarse(size, 5, 21, 4), moss(size, 12, 22, 4), warp(size, 6, 26, 3), grain(size, 160, 23, 2);
    const Rgb earth = art::Hex("#5c4b34"), dark = art::Hex("#473a29"), needles = art::Hex("#7d6440"), green = art::Hex("#587536");
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) = art::Mix(dark, earth, coarse(x, y) * 1.3f);
    // Dense, thin needles go down first; the next call lays far fewer, longer and thicker twigs
    // over them.
    DrawStrokes(image, {size * size / 40, 6, 14, 0.6f, 24},
                [&](float pick) { return art::Mix(needles, earth, pick * 0.6f); });
    DrawStrokes(image, {size * size / 4000, 18, 40, 1.3f, 25},
                [&](float pick) { return art::Mix(dark, needles, pick * 0.5f); });
    // Moss comes after the strokes and covers at most 35 percent, so needles and twigs still show
    // through it.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) =
                art::Mix(image.At(x, y), green, 0.35f * art::SmoothStep(0.54f, 0.78f, moss.Warped(x, y, warp, 24)));
    AddGrain(image, grain, 0.14f);
    return image;
}

art::Image Mud(int size) {
    art::Image image(size, size);
    const TileNoise coarse(size, 4, 31, 4), wet(size, 7, 32, 3), middle(size, 28, 35, 3), grain(size, 192, 33, 2);
    const Rgb mud = art::Hex("#5a4a38"), drier = art::Hex("#6e5c46"), wetter = art::Hex("#3f3a33");
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgb ground = art::Mix(mud, drier, art::SmoothStep(0.45f, 0.8f, coarse(x, y)));
            image.At(x, y) = art::Mix(ground, wetter, 0.55f * art::SmoothStep(0.55f, 0.8f, wet(x, y)));
        }
    // Two grains of different size: lumps about 1/28 of the image across, then fine grit.
    AddGrain(image, middle, 0.22f);
    AddGrain(image, grain, 0.16f);
    // Strokes no longer than 2 pixels with a radius of 1 come out as small pebbles. Drawn after
    // the grain, they keep an even colour.
    DrawStrokes(image, {size * size / 3000, 0.5f, 2.0f, 1.0f, 34},
                [&](float pick) { return art::Mix(mud, art::Hex("#8a8276"), 0.3f + 0.4f * pick); });
    return image;
}

art::Image Gravel(int size) {
    art::Image image(size, size);
    const int stones = 96;
    const TileNoise grain(size, 192, 43, 2), coarse(size, 5, 44, 3);
    const Rgb gap = art::Hex("#4a4238"), stone = art::Hex("#8a8276"), darkStone = art::Hex("#6e675d"), paleStone = art::Hex("#a09a8e");
    std::vector<float> height(static_cast<std::size_t>(size) * size);
    std::vector<int> cellOf(height.size());
    const float scale = static_cast<float>(stones) / static_cast<float>(size);
    // The heights are completed before any colouring, because Relief reads the neighbours on all
    // sides, including those across the seam.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const art::CellSample c = art::PeriodicCells((x + 0.5f) * scale, (y + 0.5f) * scale, stones, 41);
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            // The two distances are equal on the border between cells, so the height is 0 there.
            // It rises to a flat top of 3 pixels once they differ by 0.35.
            height[i] = 3.0f * art::SmoothStep(0.0f, 0.35f, c.secondNearest - c.nearest);
            cellOf[i] = c.cell;
        }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            // Hashing the cell rather than the pixel gives a whole stone one colour.
            const float pick = art::Hash(cellOf[i], 0, 42);
            // The two halves meet at the plain stone colour: 0.25 is halfway from dark to stone,
            // 0.75 halfway from stone to pale.
            const Rgb own = pick < 0.5f ? art::Mix(darkStone, stone, pick * 2) : art::Mix(stone, paleStone, pick * 2 - 1);
            const Rgb surface = art::Mix(gap, own, art::SmoothStep(0.2f, 1.2f, height[i]));
            image.At(x, y) = art::Scale(surface, Relief(height, size, x, y, 0.35f) * (0.9f + 0.2f * coarse(x, y)));
        }
    AddGrain(image, grain, 0.1f);
    return image;
}

art::Image Rock(int size) {
    art::Image image(size, size);
    const TileNoise shape(size, 6, 51, 6), cracks(size, 10, 52, 3), lichen(size, 8, 53, 4), grain(size, 160, 54, 2);
    const Rgb rock = art::Hex("#7d7a72"), dark = art::Hex("#5f5c56"), green = art::Hex("#8f9a6a");
    std::vector<float> height(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Cracks follow the lines where the noise crosses 0.5, which makes them long and thin
            // rather than spots.
            const float crack = std::fabs(cracks(x, y) - 0.5f);
            // A crack cuts 2.5 pixels deep at its centre and fades out at a noise distance of
            // 0.04. Where shape is 0.5, the height drops from 13 to 10.5.
            height[static_cast<std::size_t>(y) * size + x] = 26.0f * shape(x, y) - 2.5f * (1 - art::SmoothStep(0.0f, 0.04f, crack));
        }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float h = height[static_cast<std::size_t>(y) * size + x];
            // Low ground is darker, so a crack darkens through its height as well as through the
            // relief.
            Rgb colour = art::Mix(dark, rock, art::SmoothStep(6.0f, 18.0f, h));
            colour = art::Mix(colour, green, 0.6f * art::SmoothStep(0.6f, 0.75f, lichen(x, y)));
            image.At(x, y) = art::Scale(colour, Relief(height, size, x, y, 0.3f));
        }
    AddGrain(image, grain, 0.12f);
    return image;
}

} // namespace

const char* GroundTextureName(GroundTexture texture) {
    switch (texture) {
    case GroundTexture::Meadow:
        return "meadow.jpg";
    case GroundTexture::Forest:
        return "forest.jpg";
    case GroundTexture::Mud:
        return "mud.jpg";
    case GroundTexture::Gravel:
        return "gravel.jpg";
    case GroundTexture::Rock:
        return "rock.jpg";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// The painters use fixed seeds, so the same texture and size give the same image on each run.
art::Image PaintGroundTexture(GroundTexture texture, int size) {
    switch (texture) {
    case GroundTexture::Meadow:
        return Meadow(size);
    case GroundTexture::Forest:
        return ForestFloor(size);
    case GroundTexture::Mud:
        return Mud(size);
    case GroundTexture::Gravel:
        return Gravel(size);
    case GroundTexture::Rock:
        return Rock(size);
    }
    return art::Image(size, size);
}

} // namespace terraingen
