// The scene director on the recording device: one process-wide recording Direct3D (the
// texture manager and the buffer pool keep its objects for the process), a fresh device
// and LandscapeApp per test, a scene archive built in memory, and a fake frame clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/Files.h"
#include "shell/LandscapeApp.h"
#include "tests/show/TrackFixtures.h"
#include "tools/mediaarc/ArchiveWriter.h"

inline DWORD fakeNow = 0;
inline DWORD FakeClock() {
    return fakeNow;
}

class SceneTest : public ::testing::Test {
protected:
    static RecordingDirect3D& Direct3D() {
        static RecordingDirect3D* d3d = new RecordingDirect3D;
        return *d3d;
    }

    void SetUp() override {
        d3d = &Direct3D();
        device = d3d->CreateTestDevice(640, 480);
        Textures.AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
        BufferPool.AttachDevice(device, nullptr);
        app = std::make_unique<LandscapeApp>();
        app->device = device;
        app->presentParameters = device->Parameters();
        app->SetDeviceState(device);
        app->sceneSeed = [] { return 1234u; };
        app->clock = FakeClock;
        fakeNow = 0;
        logPath = (std::filesystem::temp_directory_path() /
                   ("fernmoor-scene-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
                      .string();
        app->log.Open(logPath.c_str());
        d3d->ClearCalls();
    }

    void TearDown() override {
        app->log.Close();
        std::filesystem::remove(logPath);
    }

    // A fresh device, application and log, for a test that runs several cases.
    void Restart() {
        TearDown();
        SetUp();
    }

    // The archive's bytes are kept by the fixture for the scene to read.
    void UseArchive(const std::vector<ArchiveWriter::File>& files) {
        ArchiveWriter writer;
        writer.AddFiles(files);
        archiveBytes = writer.Finish();
        app->sceneArchive = MemoryFile{archiveBytes.data(), static_cast<std::uint32_t>(archiveBytes.size()), 0};
    }

    static std::vector<std::uint8_t> TrackFile(const std::vector<CamTrack>& tracks) {
        auto set = MakeSet(tracks);
        const std::string path = std::filesystem::temp_directory_path() /
                                 ("fernmoor-scene-tracks-" + std::to_string(::getpid()) + ".evd");
        EXPECT_EQ(set->Save(path.c_str()), 0);
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(path.c_str(), &bytes));
        std::filesystem::remove(path);
        return bytes;
    }

    std::string LogText() {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // One frame step of the saver after ms milliseconds.
    void Step(DWORD ms) {
        fakeNow += ms;
        ASSERT_EQ(app->StepFrame(), S_OK);
    }

    RecordingDirect3D* d3d = nullptr;
    RecordingDevice* device = nullptr;
    std::unique_ptr<LandscapeApp> app;
    std::vector<std::uint8_t> archiveBytes;
    std::string logPath;
};
