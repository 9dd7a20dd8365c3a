// Separable resampling of RGBA pictures. Each axis gets a table of source taps and
// weights per target pixel, applied first along the rows, then down the columns.
#include "platform/d3dx8/ImageResample.h"

#include <algorithm>
#include <cmath>

namespace {

struct Tap {
    int index;
    float weight;
};

// For each target position along an axis, the source positions it reads and their weights.
std::vector<std::vector<Tap>> AxisTaps(int sourceLength, int targetLength) {
    std::vector<std::vector<Tap>> taps(targetLength);
    const double scale = static_cast<double>(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        if (scale >= 1.0) {
            // Box: every source pixel by the length of it that [start, end) covers.
            const double start = i * scale, end = (i + 1) * scale;
            for (int s = static_cast<int>(start); s < sourceLength && s < end; ++s) {
                const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
                if (covered > 0) taps[i].push_back({s, static_cast<float>(covered / scale)});
            }
        } else {
            // Linear between the two nearest source centres, clamped at the edges.
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, sourceLength - 1.0);
            const int left = static_cast<int>(centre);
            const int right = std::min(left + 1, sourceLength - 1);
            const float t = static_cast<float>(centre - left);
            taps[i].push_back({left, 1.0f - t});
            if (right != left) taps[i].push_back({right, t});
        }
    }
    return taps;
}

} // namespace

Image ResampleImage(const Image& source, int width, int height) {
    if (width == source.width && height == source.height) return source;
    const auto columns = AxisTaps(source.width, width);
    const auto rows = AxisTaps(source.height, height);

    // Along the rows into a float picture of width x source height.
    std::vector<float> wide(static_cast<std::size_t>(width) * source.height * 4, 0.0f);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < width; ++x) {
            float* to = &wide[(static_cast<std::size_t>(y) * width + x) * 4];
            for (const Tap& tap : columns[x]) {
                const std::uint8_t* from = source.Pixel(tap.index, y);
                for (int c = 0; c < 4; ++c)
                    to[c] += from[c] * tap.weight;
            }
        }

    Image target;
    target.width = width;
    target.height = height;
    target.hasAlpha = source.hasAlpha;
    target.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& tap : rows[y]) {
                const float* from = &wide[(static_cast<std::size_t>(tap.index) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += from[c] * tap.weight;
            }
            std::uint8_t* to = target.Pixel(x, y);
            for (int c = 0; c < 4; ++c)
                to[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    return target;
}

Image NextMipLevel(const Image& level) {
    return ResampleImage(level, std::max(1, level.width / 2), std::max(1, level.height / 2));
}

int FullMipChainLength(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}
