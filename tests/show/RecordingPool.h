// A test base that attaches the process-wide buffer pool and texture store to one
// recording device for the whole suite, inside a scene, with every frustum plane open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"

// Ties the process-wide BufferPool and Textures to one recorder that lives as long as the suite,
// and wraps each test in its own BeginScene and EndScene. The recorder and device are static, so
// tests share them and whatever the pools hold carries over from test to test. VertexData and
// IndexData look a slot up in the pool and return the bytes its recording buffer holds, typed for
// the caller, or null when the slot has no recording buffer. A subclass that overrides SetUp or
// TearDown must call these.
class RecordingPoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        d3d = new RecordingDirect3D;
        device = d3d->CreateTestDevice(640, 480);
        BufferPool.AttachDevice(device, nullptr);
        Textures.AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
    }
    static void TearDownTestSuite() {
        delete d3d;
        d3d = nullptr;
    }
    void SetUp() override {
        std::fill(std::begin(ViewFrustum), std::end(ViewFrustum), Plane{0, 0, 0, 0});
        device->BeginScene();
    }
    void TearDown() override { device->EndScene(); }

    template <class T> static const T* VertexData(SlotHandle slot) {
        const auto* buffer = dynamic_cast<const RecordingVertexBuffer*>(BufferPool.VertexSlot(slot.value).buffer);
        return buffer ? reinterpret_cast<const T*>(buffer->Bytes()) : nullptr;
    }
    static const std::uint16_t* IndexData(SlotHandle slot) {
        const auto* buffer = dynamic_cast<const RecordingIndexBuffer*>(BufferPool.IndexSlot(slot.value).buffer);
        return buffer ? reinterpret_cast<const std::uint16_t*>(buffer->Bytes()) : nullptr;
    }

    static inline RecordingDirect3D* d3d = nullptr;
    static inline RecordingDevice* device = nullptr;
};
