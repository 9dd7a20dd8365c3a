// The show's random effects through the sound wrapper, against the fake audio library: one
// of the five effects with the drawn volume and pan, on the channel just started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d8/RecordingDevice.h"
#include "platform/win32/Random.h"
#include "shell/LandscapeApp.h"
#include "show/ShowList.h"
#include "tests/sound/FakeBassTrace.h"
#include "tests/sound/TempFolder.h"

using ::testing::ElementsAre;

namespace {

TEST(RandomEffect, PlaysTheDrawnEffectAtTheDrawnVolumeAndPan) {
    TempFolder temp;
    FakeBass().Reset();
    auto app = std::make_unique<LandscapeApp>();
    app->settings.Music = 0;
    app->settings.SFX = 1;
    app->StartSound();
    RecordingDirect3D d3d;
    IDirect3DDevice8* device = d3d.CreateTestDevice(64, 64);

    int played = 0, silent = 0;
    for (unsigned seed : {1u, 8u, 20u, 33u, 47u, 58u}) {
        // Draws the same numbers the frame will draw, in the same order: interval, effect, pan,
        // volume. A changed order in UpdateFrame would shift the values predicted here.
        crt::srand(seed);
        crt::rand(); // the interval
        const std::int32_t effect = app->effectSamples[ScaledIndex(crt::rand(), LandscapeApp::kEffectSamples)];
        // A draw runs from 0 to 32767, so pan goes from -100 to 100 and volume from 60 to 100; the
        // casts cut towards zero.
        const int pan = static_cast<int>(static_cast<float>(crt::rand()) / 32767.0f * 200.0f - 100.0f);
        const int volume = static_cast<int>(static_cast<float>(crt::rand()) / 32767.0f * 40.0f + 60.0f);
        ASSERT_GE(volume, 60);
        ASSERT_LE(volume, 100);
        ASSERT_GE(pan, -100);
        ASSERT_LE(pan, 100);

        // Read before the frame, which stores a new channel in the entry; the activity query names
        // the old one.
        const std::uint32_t lastChannel = effect >= 0 ? SampleList()[effect].channel : 0;
        // Seeding again takes the generator back to the first draw.
        crt::srand(seed);
        FakeBass().calls.clear();
        // Makes an effect due in this very frame.
        app->ambientTimer = app->ambientInterval;
        ASSERT_EQ(app->UpdateFrame(device, 1.0f), 0);
        if (effect < 0) {
            EXPECT_TRUE(FakeBass().calls.empty()) << "the missing WAVE 477 plays nothing";
            ++silent;
            continue;
        }
        ++played;
        const SampleEntry& sample = SampleList()[effect];
        const std::string channel = std::to_string(sample.channel);
        // The -1 leaves the frequency as it is. The attributes go to the channel just started, so
        // they come last.
        EXPECT_THAT(FakeBass().calls,
                    ElementsAre("BASS_ChannelIsActive(" + std::to_string(lastChannel) + ")",
                                "BASS_SampleGetChannel(" + std::to_string(sample.handle) + ",0)",
                                "BASS_ChannelPlay(" + channel + ",1)",
                                "BASS_ChannelSetFlags(" + std::to_string(sample.handle) + ",0)",
                                "BASS_ChannelSetAttributes(" + channel + ",-1," + std::to_string(volume) + "," +
                                    std::to_string(pan) + ")"))
            << "seed " << seed;
    }
    // Guards the choice of seeds: both branches above have to be taken.
    EXPECT_GE(played, 3);
    EXPECT_GE(silent, 1);
    app->StopSound();
}

} // namespace
