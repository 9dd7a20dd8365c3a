// What the river tests share: the landscape's recording fixture with a river made on it,
// path files built from their fields, and the strip a build wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "landscape/River.h"
#include "tests/landscape/TerrainFixtures.h"

// One path entry of a path file, field by field.
struct PathSpec {
    std::uint32_t countField; // the point count, and whatever the high half holds
    std::string textureName;
    float textureLength;
    std::int32_t closed;
    std::vector<RiverPoint> points;
};

inline PathSpec Path(std::vector<RiverPoint> points, bool closed = false, float textureLength = 80.0f,
                     std::string name = "w.tga") {
    const auto count = static_cast<std::uint32_t>(points.size());
    return {count, std::move(name), textureLength, closed ? 1 : 0, std::move(points)};
}

template <class T> void AppendBytes(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

inline std::vector<std::uint8_t> PathFile(const std::vector<PathSpec>& paths) {
    std::vector<std::uint8_t> out;
    AppendBytes(out, static_cast<std::int32_t>(paths.size()));
    for (const PathSpec& path : paths) {
        AppendBytes(out, path.countField);
        out.insert(out.end(), path.textureName.begin(), path.textureName.end());
        out.push_back(0);
        AppendBytes(out, path.textureLength);
        AppendBytes(out, path.closed);
        for (const RiverPoint& point : path.points)
            AppendBytes(out, point);
    }
    return out;
}

// A straight run along +x, control points 10 apart, every width w.
inline std::vector<RiverPoint> StraightPoints(int count, float w = 3.0f) {
    std::vector<RiverPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({10.0f * i, 5.0f, 0.0f, w});
    return points;
}

class RiverTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        river = std::make_unique<River>();
        ASSERT_EQ(river->Create(device), 0);
    }

    HRESULT LoadPaths(const std::vector<PathSpec>& paths) {
        const std::vector<std::uint8_t> bytes = PathFile(paths);
        return river->Load(device, "Data/Road.erd", MallocCopy(bytes), static_cast<std::uint32_t>(bytes.size()));
    }

    // The vertices of a built path's strip.
    std::vector<LitVertex> Strip(std::int32_t pathIndex) const {
        const RiverPath& path = river->paths[pathIndex];
        const VertexBufferSlot& slot = BufferPool.VertexSlot(path.stripBuffer.value);
        const auto* buffer = static_cast<RecordingVertexBuffer*>(slot.buffer);
        const auto* vertices = reinterpret_cast<const LitVertex*>(buffer->Bytes());
        return {vertices, vertices + 2 * path.stripRows};
    }

    int CallCount(const std::string& method) const { return static_cast<int>(d3d.CallsOf(method).size()); }

    std::unique_ptr<River> river;
};
