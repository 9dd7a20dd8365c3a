// A recording device for the landscape tests, with the process-wide texture manager and
// buffer pool attached to it, so that what a test draws binds through this test's device.
#pragma once

#include <gtest/gtest.h>

#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"

class RecordingFixture : public ::testing::Test {
protected:
    RecordingFixture() {
        Textures.AttachDevice(&d3d, device, D3DFMT_X8R8G8B8, nullptr);
        BufferPool.AttachDevice(device, nullptr);
        d3d.ClearCalls();
    }
    ~RecordingFixture() override { Textures.ReleaseAll(); }

    RecordingDirect3D d3d;
    RecordingDevice* device = d3d.CreateTestDevice(640, 480);
};
