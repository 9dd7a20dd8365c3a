// The landscape objects on the recording device: the process-wide texture store and
// buffer pool attached to a 640 x 480 test device inside a scene, and helpers that read
// back what the calls did.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"

// A file name in the temporary folder of this test process alone, so that runs at once do
// not share it.
inline std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

class RecordingFixture : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 640, kHeight = 480;

    void SetUp() override {
        device = d3d.CreateTestDevice(kWidth, kHeight);
        Textures.AttachDevice(&d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        BufferPool.AttachDevice(device, nullptr);
        device->BeginScene();
    }

    // The recording objects die with d3d, so the store lets go of them first.
    void TearDown() override { Textures.ReleaseAll(); }

    // The texture a record's entry holds, as the device sees it.
    IDirect3DBaseTexture8* TextureOf(TextureRecord record) { return Textures.GetTexture(record); }

    // The vertices bound on stream 0 at a recorded draw.
    template <class Vertex> std::vector<Vertex> DrawnVertices(const RecordedCall& draw) const {
        std::vector<Vertex> vertices(draw.data.size() / sizeof(Vertex));
        std::memcpy(vertices.data(), draw.data.data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }

    // Whether a buffer's bytes start with a new screen quad.
    static ::testing::AssertionResult HoldsNewScreenQuad(IDirect3DVertexBuffer8* buffer) {
        ScreenVertex expected[4];
        InitScreenQuad(expected);
        if (buffer &&
            std::memcmp(static_cast<RecordingVertexBuffer*>(buffer)->Bytes(), expected, sizeof expected) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the buffer does not hold a new screen quad";
    }

    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const RecordedCall& call : d3d.Calls())
            methods.push_back(call.method);
        return methods;
    }

    RecordingDirect3D d3d;
    RecordingDevice* device = nullptr;
};
