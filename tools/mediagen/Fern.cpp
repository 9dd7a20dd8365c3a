/*
 * Draws the frond from capsules alone: first the tapering stem, then leaflets that start on the
 * same curve, each with pairs of lobes.
 */
#include "tools/mediagen/Fern.h"

#include <cmath>

using namespace art;

void DrawFern(Image& image, float x, float y, float length, float bend, const Rgb& colour) {
    constexpr int kSteps = 60;
    // t runs from 0 at the root to 1 at the tip. With length 100 and bend 0.5, t = 0.5 lies 12.5
    // right and 50 up, the tip 50 right and 100 up.
    auto point = [&](float t, float* px, float* py) {
        *px = x + bend * length * t * t;
        *py = y - length * t;
    };
    const float stem = std::max(0.6f, length * 0.012f);
    for (int i = 0; i < kSteps; ++i) {
        float ax, ay, bx, by;
        point(static_cast<float>(i) / kSteps, &ax, &ay);
        point(static_cast<float>(i + 1) / kSteps, &bx, &by);
        image.Capsule(ax, ay, bx, by, stem * (1.2f - 0.8f * i / kSteps), colour);
    }
    constexpr int kLeaflets = 22;
    for (int i = 1; i < kLeaflets; ++i) {
        const float t = 0.08f + 0.9f * i / kLeaflets;
        float sx, sy;
        point(t, &sx, &sy);
        const float side = i % 2 ? 1.0f : -1.0f;
        // The sine closes the outline at both ends; the longest leaflets sit near t = 0.4, at
        // about a quarter of the length.
        const float reach = length * 0.28f * std::sin(3.14159f * std::pow(t, 0.75f)) * (1.0f - 0.3f * t);
        const float slope = 2 * bend * t; // the stem's direction, (slope, -1)
        // Leaflets stand 1.05 radians, about 60 degrees, off the stem's direction.
        const float angle = std::atan2(-1.0f, slope) + side * 1.05f;
        const float dx = std::cos(angle), dy = std::sin(angle);
        const float ex = sx + dx * reach, ey = sy + dy * reach;
        image.Capsule(sx, sy, ex, ey, std::max(0.5f, reach * 0.07f), colour);
        constexpr int kLobes = 7;
        for (int k = 1; k < kLobes; ++k) {
            const float s = static_cast<float>(k) / kLobes;
            const float lx = sx + dx * reach * s, ly = sy + dy * reach * s;
            const float lobe = reach * 0.2f * (1 - s);
            for (int lr = -1; lr <= 1; lr += 2) {
                // The side term turns both lobes of a pair towards the tip of the frond.
                const float la = angle + lr * 0.9f - side * 0.25f;
                image.Capsule(lx, ly, lx + std::cos(la) * lobe, ly + std::sin(la) * lobe,
                              std::max(0.5f, lobe * 0.3f), colour);
            }
        }
    }
}
