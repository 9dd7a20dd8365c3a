// LandscapeApp's sound hooks against the fake audio library, for each combination of
// the "Music" and "SFX" settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/LandscapeApp.h"
#include "sound/BassLibrary.h"
#include "tests/sound/FakeBassTrace.h"
#include "tests/sound/TempFolder.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Trace = std::vector<std::string>;

// The volume is read before it is set to the 40 of MusicVolume, so that StopSound can put the
// fake's 80 back. 0x1234 is the test's window handle.
const Trace kStart = {
    "BASS_Init(1,44100,4,0x1234,(nil))", "BASS_Start()",   "BASS_GetVolume()",      "BASS_SetVolume(40)",
    "BASS_Set3DFactors(-1,1,-1)",        "BASS_Apply3D()", "BASS_SetConfig(5,100)", "BASS_SetConfig(4,100)"};
// 201 is the first stream handle the fake gives after a load, and the flag 4 makes the music loop.
const Trace kMusic = {"BASS_StreamCreateFile(1,SOUND468,0,9,0)", "BASS_ChannelPlay(201,1)",
                      "BASS_ChannelSetFlags(201,4)"};
// WAVE 477 is missing from the test program; the ambient sounds start right after their loads.
const Trace kEffects = {"BASS_SampleLoad(1,WAVE475,0,8,1,0)",
                        "BASS_SampleLoad(1,WAVE476,0,8,1,0)",
                        "BASS_SampleLoad(1,WAVE478,0,8,1,0)",
                        "BASS_SampleLoad(1,WAVE479,0,8,1,0)",
                        "BASS_SampleLoad(1,SOUND485,0,9,1,0)",
                        "BASS_ChannelIsActive(0)",
                        "BASS_SampleGetChannel(105,0)",
                        "BASS_ChannelPlay(301,1)",
                        "BASS_ChannelSetFlags(105,4)",
                        "BASS_SampleLoad(1,WAVE483,0,8,1,0)",
                        "BASS_ChannelIsActive(0)",
                        "BASS_SampleGetChannel(106,0)",
                        "BASS_ChannelPlay(302,1)",
                        "BASS_ChannelSetFlags(106,4)",
                        "BASS_SampleLoad(1,WAVE482,0,8,1,0)",
                        "BASS_ChannelIsActive(0)",
                        "BASS_SampleGetChannel(107,0)",
                        "BASS_ChannelPlay(303,1)",
                        "BASS_ChannelSetFlags(107,4)"};
// The seven loads gave handles 101 to 107; each is stopped before it is freed, in the order of
// loading.
const Trace kStopSamples = {"BASS_SampleStop(101)", "BASS_SampleFree(101)", "BASS_SampleStop(102)",
                            "BASS_SampleFree(102)", "BASS_SampleStop(103)", "BASS_SampleFree(103)",
                            "BASS_SampleStop(104)", "BASS_SampleFree(104)", "BASS_SampleStop(105)",
                            "BASS_SampleFree(105)", "BASS_SampleStop(106)", "BASS_SampleFree(106)",
                            "BASS_SampleStop(107)", "BASS_SampleFree(107)"};

Trace Join(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Combination {
    int music, sfx;
    Trace start, stop;
};

class SoundHooks : public ::testing::TestWithParam<Combination> {};

TEST_P(SoundHooks, StartAndStopCallTheLibraryAsTheSettingsSay) {
    const Combination& c = GetParam();
    TempFolder temp;
    FakeBass().Reset();
    // This index is global, and an earlier combination with music leaves 0 in it, which would fail
    // the check for -1 in a combination without.
    MusicStreamIndex = -1;
    LandscapeApp app;
    app.settings.Music = c.music;
    app.settings.SFX = c.sfx;
    app.settings.MusicVolume = 40;
    // The fake only prints this handle, so it need not be a real window.
    app.mainWindow = reinterpret_cast<HWND>(0x1234);
    const std::string logPath = temp.Path() + "/log.txt";
    app.log.Open(logPath.c_str());

    app.StartSound();
    EXPECT_THAT(FakeBass().calls, ElementsAreArray(c.start));
    // With both settings off the library is not even loaded, which is why that combination expects
    // no calls.
    EXPECT_EQ(BassLibraryLoaded(), c.music || c.sfx);
    EXPECT_THAT(temp.Files(), ElementsAre("log.txt")) << "the library's file goes once it is loaded";
    EXPECT_EQ(MusicStreamIndex, c.music ? 0 : -1);
    if (c.sfx) {
        // The missing WAVE 477 leaves -1 in its slot and takes no place in the sample list, so
        // WAVE 478 gets index 2 and not 3.
        EXPECT_THAT(app.effectSamples, ElementsAre(0, 1, -1, 2, 3));
        // The slots do not follow the order of loading: SOUND 485 is loaded first of the three and
        // gets index 4, yet it sits in the last slot.
        EXPECT_THAT(app.ambientSamples, ElementsAre(5, 6, 4)); // WAVE 483, WAVE 482, SOUND 485
    } else {
        EXPECT_THAT(app.effectSamples, ElementsAre(-1, -1, -1, -1, -1));
        EXPECT_THAT(SampleList(), IsEmpty());
    }

    // The trace checked next then holds only the calls of StopSound.
    FakeBass().calls.clear();
    app.StopSound();
    EXPECT_THAT(FakeBass().calls, ElementsAreArray(c.stop));
    EXPECT_FALSE(BassLibraryLoaded());
    app.log.Close();
    EXPECT_THAT(temp.Files(), ElementsAre("log.txt"));
    // This line is expected even when both settings are off.
    EXPECT_NE(ReadAll(logPath).find("\nSoundSys Init Comlete.\n"), std::string::npos);
}

// Music comes before the effects at the start, but at the stop the samples go before the stream. A
// setting that is off takes out just its own part, and with both off nothing is left.
INSTANTIATE_TEST_SUITE_P(
    MusicAndSfx, SoundHooks,
    ::testing::Values(
        Combination{1, 1, Join({kStart, kMusic, kEffects}),
                    Join({{"BASS_SetVolume(80)"},
                          kStopSamples,
                          {"BASS_StreamFree(201)", "BASS_Stop()", "BASS_Free()"}})},
        Combination{1,
                    0,
                    Join({kStart, kMusic}),
                    {"BASS_SetVolume(80)", "BASS_StreamFree(201)", "BASS_Stop()", "BASS_Free()"}},
        Combination{0, 1, Join({kStart, kEffects}),
                    Join({{"BASS_SetVolume(80)"}, kStopSamples, {"BASS_Stop()", "BASS_Free()"}})},
        Combination{0, 0, {}, {}}));

} // namespace
