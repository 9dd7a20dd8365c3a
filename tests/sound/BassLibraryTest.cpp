// The audio library itself, linked directly, playing into OpenAL Soft's wave-file
// output; levels are measured on the written file.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "platform/audio/Bass.h"
#include "tests/sound/AudioFixtures.h"

namespace {

// Drives the library through its public calls and checks it in two ways: at once, by return
// values, error codes and channel states, and afterwards by the sound it wrote. Sound tests play,
// sleep in real time while the output is written, then call Capture, which shuts the library down
// and loads the file. Every test shares this one path, so a capture has to be read before the next
// output is opened. Times are taken from the first audible window, because the silence before it
// varies.
const std::string kWavePath = "bass_library_output.wav";
// Set during static initialisation, so the environment is ready before any test can reach OpenAL.
// It must stay below kWavePath, which it reads.
const bool kWaveOutput = (UseWaveFileOutput(kWavePath), true);

// RMS of a sine of amplitude a.
double SineRms(double amplitude) {
    // For example, amplitude 0.5 gives about 0.354.
    return amplitude / std::sqrt(2.0);
}

// Starts the library afresh for each test and frees it afterwards. TearDown ignores the result of
// BASS_Free, since Capture may already have freed the output. After Capture, no library call that
// needs the output works until BASS_Init runs again.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kWaveOutput);
        ASSERT_EQ(BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr), TRUE) << BASS_ErrorGetCode();
    }
    void TearDown() override { BASS_Free(); }

    // Frees the output so the file is complete, then reads it.
    WaveCapture Capture() {
        EXPECT_EQ(BASS_Free(), TRUE);
        WaveCapture wave;
        EXPECT_TRUE(wave.Load(kWavePath));
        return wave;
    }

    // Loads from memory with at most one channel, so the sample can sound only once at a time.
    HSAMPLE LoadSample(const std::vector<std::uint8_t>& ogg, DWORD flags = 0) {
        return BASS_SampleLoad(TRUE, ogg.data(), 0, static_cast<DWORD>(ogg.size()), 1, flags);
    }
};

// Uses no fixture, because the library has to be off at the start. The first round checks the
// state before any init in this test, the second the state after a full init and free, and both
// must refuse the same calls.
TEST(LibraryOff, EverythingIsRefusedBeforeInitAndAfterFree) {
    const auto ogg = ToneOgg(0.1, 440, 0.5);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(BASS_SampleLoad(TRUE, ogg.data(), 0, static_cast<DWORD>(ogg.size()), 1, 0), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
        EXPECT_EQ(BASS_StreamCreateFile(TRUE, ogg.data(), 0, static_cast<DWORD>(ogg.size()), 0), 0u);
        EXPECT_EQ(BASS_GetVolume(), static_cast<DWORD>(-1));
        EXPECT_EQ(BASS_SetVolume(50), FALSE);
        EXPECT_EQ(BASS_Start(), FALSE);
        EXPECT_EQ(BASS_Stop(), FALSE);
        EXPECT_EQ(BASS_Free(), FALSE);
        EXPECT_EQ(BASS_Set3DFactors(-1.0f, 1.0f, -1.0f), FALSE);
        // Returns nothing, so the check is only that calling it without an output does no harm.
        BASS_Apply3D();
        EXPECT_EQ(BASS_ChannelIsActive(0), BASS_ACTIVE_STOPPED);
        EXPECT_EQ(BASS_ChannelPlay(1, TRUE), FALSE);
        EXPECT_EQ(BASS_ChannelSetFlags(1, BASS_SAMPLE_LOOP), FALSE);
        BASS_SampleFree(0);
        EXPECT_EQ(BASS_SampleStop(0), FALSE);
        BASS_StreamFree(0);
        ASSERT_EQ(BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr), TRUE);
        ASSERT_EQ(BASS_Free(), TRUE);
    }
    // The global volumes are options of the library, set with or without the output.
    EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 100), TRUE);
    // One past the top of the 0 to 100 range.
    EXPECT_EQ(BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 101), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_SetConfig(77, 1), FALSE);
}

TEST_F(Library, InitTwiceOrOnAnotherDeviceFails) {
    EXPECT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    // Freed first, so the next refusal is about the device number and not about an output already
    // running.
    BASS_Free();
    EXPECT_EQ(BASS_Init(7, 44100, 0, nullptr, nullptr), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
}

// Each broken input goes through both the sample and the stream loader, which must agree on the
// error. A file lacking just its last byte is refused too, so damage is found at load and not
// during playback.
TEST_F(Library, BadDataIsRefused) {
    const auto ogg = ToneOgg(0.5, 440, 0.5);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int error;
    };
    const std::vector<Case> cases = {
        {"cut in the audio", {ogg.begin(), ogg.begin() + ogg.size() * 2 / 3}, BASS_ERROR_FILEFORM},
        {"cut in the headers", {ogg.begin(), ogg.begin() + 60}, BASS_ERROR_FILEFORM},
        {"last byte missing", {ogg.begin(), ogg.end() - 1}, BASS_ERROR_FILEFORM},
        {"not Ogg", std::vector<std::uint8_t>(4000, 0x5A), BASS_ERROR_FILEFORM},
        {"empty", {}, BASS_ERROR_ILLPARAM},
    };
    for (const Case& c : cases) {
        // An empty vector may have a null data pointer. Passing a valid pointer with size 0 makes
        // the length the only thing wrong.
        const void* data = c.bytes.empty() ? ogg.data() : c.bytes.data();
        const auto size = static_cast<DWORD>(c.bytes.size());
        EXPECT_EQ(BASS_SampleLoad(TRUE, data, 0, size, 1, 0), 0u) << c.what;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.what;
        EXPECT_EQ(BASS_StreamCreateFile(TRUE, data, 0, size, 0), 0u) << c.what;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.what;
    }
    EXPECT_EQ(BASS_SampleLoad(TRUE, ogg.data(), 0, static_cast<DWORD>(ogg.size()), 0, 0), 0u); // max 0
    EXPECT_EQ(BASS_SampleLoad(FALSE, "/nonexistent.ogg", 0, 0, 1, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, "/nonexistent.ogg", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

// Follows one single-channel sample through its handles: asking for a new channel retires the old
// one, and freeing the sample retires the rest. A stale handle must fail and never reach a newer
// sound.
TEST_F(Library, HandlesAreCheckedAndNeverReused) {
    const auto ogg = ToneOgg(0.2, 440, 0.5);
    const HSAMPLE sample = LoadSample(ogg);
    ASSERT_NE(sample, 0u);
    const HCHANNEL first = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED); // not played yet
    // A sample of one channel hands out a new channel, and the old one is gone.
    const HCHANNEL second = BASS_SampleGetChannel(sample, FALSE);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(BASS_ChannelPlay(first, TRUE), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // TRUE asks for a channel without replacing an existing one, and the only one is taken.
    EXPECT_EQ(BASS_SampleGetChannel(sample, TRUE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOCHAN);
    // A sample handle is not a channel, and a freed sample takes its channels with it.
    EXPECT_EQ(BASS_ChannelPlay(sample, TRUE), FALSE);
    ASSERT_EQ(BASS_ChannelPlay(second, TRUE), TRUE);
    BASS_SampleFree(sample);
    EXPECT_EQ(BASS_ChannelIsActive(second), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_SampleGetChannel(sample, FALSE), 0u);
    EXPECT_EQ(BASS_ChannelSetAttributes(second, -1, 50, 0), FALSE);
    const HSAMPLE again = LoadSample(ogg);
    // Samples and channels draw from one rising sequence, so a new sample's handle is above an old
    // channel's.
    EXPECT_GT(again, second);
    // Attribute ranges.
    const HCHANNEL ch = BASS_SampleGetChannel(again, FALSE);
    EXPECT_EQ(BASS_ChannelSetAttributes(ch, -1, 101, 0), FALSE);
    EXPECT_EQ(BASS_ChannelSetAttributes(ch, -1, 50, 101), FALSE);
    EXPECT_EQ(BASS_ChannelSetAttributes(ch, 50, 50, 0), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    // The values -1, -1 and -101 mean leave frequency, volume and pan as they are, so they pass
    // although they lie outside the ranges.
    EXPECT_EQ(BASS_ChannelSetAttributes(ch, -1, -1, -101), TRUE);
    EXPECT_EQ(BASS_SetVolume(101), FALSE);
}

// Each refused call is followed at once by its error check, because the next call replaces the
// stored error.
TEST_F(Library, EntryPointsWithoutAUseAreNotAvailable) {
    float f;
    DWORD d;
    EXPECT_EQ(BASS_MusicLoad(TRUE, "x", 0, 1, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_RecordInit(-1), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_StreamCreateURL("http://example.invalid/", 0, 0, nullptr, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_GetEAXParameters(&d, &f, &f, &f), FALSE);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_ChannelSetFX(1, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_GetDSoundObject(0), nullptr);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_SetVolume(100), TRUE);
    // A successful call clears the error left by the one before.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
}

TEST_F(Library, SamplePlaysOnceAtItsLevelAndEnds) {
    const HSAMPLE sample = LoadSample(ToneOgg(0.25, 441, 0.5));
    ASSERT_NE(sample, 0u);
    const HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_EQ(BASS_ChannelPlay(ch, TRUE), TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    // Longer than the 0.25 s tone, leaving time for the output to run dry and the state to change.
    SleepSeconds(0.6);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    const WaveCapture wave = Capture();
    const double start = wave.FirstSoundAbove(0.05);
    ASSERT_GE(start, 0.0);
    // Measured inside the tone, clear of its start and end. A mono sample must reach both sides at
    // full level, about 0.354.
    EXPECT_NEAR(wave.Rms(0, start + 0.05, start + 0.2), SineRms(0.5), 0.03);
    EXPECT_NEAR(wave.Rms(1, start + 0.05, start + 0.2), SineRms(0.5), 0.03);
    EXPECT_LT(wave.Rms(0, start + 0.27, wave.Seconds()), 0.01); // once, not again
}

// Sets the loop flag through the sample's handle and expects it to reach a channel that is already
// playing.
TEST_F(Library, LoopFlagOnTheSampleLoopsItsPlayingChannel) {
    const HSAMPLE sample = LoadSample(ToneOgg(0.1, 441, 0.5));
    const HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_EQ(BASS_ChannelPlay(ch, TRUE), TRUE);
    ASSERT_EQ(BASS_ChannelSetFlags(sample, BASS_SAMPLE_LOOP), TRUE);
    // Five times the length of the sample, so it can still be playing only if it loops.
    SleepSeconds(0.5);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    // Clearing the flag lets the current pass finish; 0.3 s is ample for the 0.1 s that may
    // remain.
    ASSERT_EQ(BASS_ChannelSetFlags(sample, 0), TRUE);
    SleepSeconds(0.3);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    // A new channel of the sample takes the sample's flags.
    ASSERT_EQ(BASS_ChannelSetFlags(sample, BASS_SAMPLE_LOOP), TRUE);
    const HCHANNEL next = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_EQ(BASS_ChannelPlay(next, TRUE), TRUE);
    SleepSeconds(0.3);
    EXPECT_EQ(BASS_ChannelIsActive(next), BASS_ACTIVE_PLAYING);
    const WaveCapture wave = Capture();
    const double start = wave.FirstSoundAbove(0.05);
    ASSERT_GE(start, 0.0);
    // The range covers about four passes of the first channel. Silence between them would pull the
    // level below the tolerance.
    EXPECT_NEAR(wave.Rms(0, start + 0.05, start + 0.45), SineRms(0.5), 0.03); // many loops, no gaps
}

// Volume, pan and master multiply, and pan lowers only the side it moves away from. For volume 60,
// pan -40 and master 50, the left is 0.6 * 0.5 = 0.3, and the right is 0.3 * (1 - 0.4) = 0.18.
TEST_F(Library, VolumePanAndMasterVolumeScaleTheOutput) {
    struct Case {
        int volume, pan;
        DWORD master;
        double left, right; // expected amplitude factors
    };
    const Case cases[] = {
        {50, 0, 100, 0.5, 0.5},   {100, -100, 100, 1.0, 0.0}, {100, 100, 100, 0.0, 1.0},
        {100, 50, 100, 0.5, 1.0}, {100, 0, 40, 0.4, 0.4},     {60, -40, 50, 0.3, 0.18},
    };
    const auto ogg = ToneOgg(0.1, 441, 0.5);
    for (const Case& c : cases) {
        // BASS_GetVolume doubles as a test for a running output. The fixture has started it for
        // the first case, while later cases need a new start.
        if (BASS_GetVolume() == static_cast<DWORD>(-1)) { // freed by the last capture
            ASSERT_EQ(BASS_Init(1, 44100, BASS_DEVICE_3D, nullptr, nullptr), TRUE);
        }
        // Looped so that the 0.1 s tone lasts through the measured range.
        const HSAMPLE sample = LoadSample(ogg, BASS_SAMPLE_LOOP);
        const HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
        ASSERT_EQ(BASS_SetVolume(c.master), TRUE);
        ASSERT_EQ(BASS_ChannelSetAttributes(ch, -1, c.volume, c.pan), TRUE);
        ASSERT_EQ(BASS_ChannelPlay(ch, TRUE), TRUE);
        SleepSeconds(0.5);
        const WaveCapture wave = Capture();
        // The threshold is low because the quietest case reaches only about 0.3 * 0.354 = 0.106 on
        // its louder side.
        const double start = wave.FirstSoundAbove(0.02);
        ASSERT_GE(start, 0.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(wave.Rms(0, start + 0.03, start + 0.2), SineRms(0.5) * c.left, 0.02)
            << c.volume << " " << c.pan;
        EXPECT_NEAR(wave.Rms(1, start + 0.03, start + 0.2), SineRms(0.5) * c.right, 0.02)
            << c.volume << " " << c.pan;
    }
}

TEST_F(Library, LoopingStreamPlaysWithoutAGap) {
    // A 0.5 s stereo stream whose tones fit it whole, so the loop has no seam.
    const auto ogg = ToneOgg(0.5, 440, 0.4, 2, 660);
    // The tones make 220 and 330 whole cycles in 0.5 s, so the end joins the beginning in phase.
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, ogg.data(), 0, static_cast<DWORD>(ogg.size()), 0);
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(BASS_ChannelPlay(stream, TRUE), TRUE);
    // Set after the start, so the flag has to act on a stream already playing.
    ASSERT_EQ(BASS_ChannelSetFlags(stream, BASS_SAMPLE_LOOP), TRUE);
    SleepSeconds(1.6);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    const WaveCapture wave = Capture();
    const double start = wave.FirstSoundAbove(0.05);
    ASSERT_GE(start, 0.0);
    double quietest = 1.0;
    // Scans 1.2 s, which takes in the seams near 0.5 s and 1.0 s. An average over the whole range
    // could hide a short gap, so the quietest 10 ms window decides.
    for (double t = start + 0.02; t + 0.01 < start + 1.2; t += 0.005)
        quietest = std::min({quietest, wave.Rms(0, t, t + 0.01), wave.Rms(1, t, t + 0.01)});
    // The limit is 80% of the level. A window with 4 ms of silence would drop to about the square
    // root of 0.6, or 77%, and fail.
    EXPECT_GT(quietest, SineRms(0.4) * 0.8);
    EXPECT_NEAR(wave.Rms(0, start + 0.1, start + 1.1), SineRms(0.4), 0.03);
}

// Atomic because the library may call the sync from a thread of its own.
std::atomic<int> endSyncs{0};
void OnEnd(HSYNC, DWORD, DWORD, DWORD user) {
    // Adds the user value given at registration, so with 1 the total is the number of calls.
    endSyncs += static_cast<int>(user);
}

TEST_F(Library, StreamWithoutLoopEndsAndCallsItsSync) {
    const auto ogg = ToneOgg(0.2, 440, 0.4);
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, ogg.data(), 0, static_cast<DWORD>(ogg.size()), 0);
    ASSERT_NE(stream, 0u);
    endSyncs = 0;
    // Type 0 names no event and is refused. Had it been registered, the count checked below could
    // come out wrong.
    EXPECT_EQ(BASS_ChannelSetSync(stream, 0, 0, OnEnd, 1), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, OnEnd, 1), 0u);
    ASSERT_EQ(BASS_ChannelPlay(stream, TRUE), TRUE);
    SleepSeconds(0.5);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    // Exactly one call: neither missed nor repeated after the end.
    EXPECT_EQ(endSyncs, 1);
    // Played again, it starts over.
    ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    BASS_StreamFree(stream);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
}

// Takes one channel through play, pause, resume and stop. BASS_ChannelIsActive must tell paused
// from stopped, so callers do not take a paused sound for a finished one.
TEST_F(Library, PausedCountsAsActiveUntilStopped) {
    const HSAMPLE sample = LoadSample(ToneOgg(0.3, 441, 0.5));
    const HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
    EXPECT_EQ(BASS_ChannelPause(ch), FALSE); // not playing
    ASSERT_EQ(BASS_ChannelPlay(ch, TRUE), TRUE);
    ASSERT_EQ(BASS_ChannelPause(ch), TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PAUSED);
    // Longer than the 0.3 s sample, so it would have ended had the pause not held its position.
    SleepSeconds(0.4);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PAUSED);
    // FALSE continues from the paused position instead of restarting.
    ASSERT_EQ(BASS_ChannelPlay(ch, FALSE), TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_PLAYING);
    ASSERT_EQ(BASS_ChannelStop(ch), TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    ASSERT_EQ(BASS_ChannelPlay(ch, FALSE), TRUE);
    // Stopping the sample stops its channels, yet the handle stays valid, as the calls below show.
    EXPECT_EQ(BASS_SampleStop(sample), TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(ch), BASS_ACTIVE_STOPPED);
    // 3-D values are taken for a channel and refused for a bad handle.
    const BASS_3DVECTOR position{1.0f, 2.0f, 3.0f};
    // The sample was loaded without a 3-D flag, and the values are still accepted.
    EXPECT_EQ(BASS_ChannelSet3DAttributes(ch, 0, 1.0f, 100.0f, 360, 360, 100), TRUE);
    EXPECT_EQ(BASS_ChannelSet3DPosition(ch, &position, nullptr, &position), TRUE);
    EXPECT_EQ(BASS_ChannelSet3DPosition(0, &position, nullptr, &position), FALSE);
    // A negative factor leaves that setting unchanged, so only the middle one is set here.
    EXPECT_EQ(BASS_Set3DFactors(-1.0f, 1.0f, -1.0f), TRUE);
}

} // namespace
