// The binding and SoundSys against the fake audio library embedded as "BASS" 471.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/LogFile.h"
#include "platform/win32/Resources.h"
#include "sound/BassLibrary.h"
#include "sound/SoundSys.h"
#include "tests/sound/FakeBassTrace.h"
#include "tests/sound/TempFolder.h"

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Hands every name in the entry-point list to a macro that adds one when its pointer in namespace
// bass is not null. The tests expect 91 after a load and 0 after an unload, so a pointer missed by
// either would show.
int BoundEntryPoints() {
    int bound = 0;
#define FM_COUNT_BOUND(name) bound += bass::name != nullptr;
    FM_BASS_ENTRY_POINTS(FM_COUNT_BOUND)
#undef FM_COUNT_BOUND
    return bound;
}

class WithFakeLibrary : public ::testing::Test {
protected:
    // The trace belongs to the whole program, so calls and replaced results from an earlier test
    // would otherwise carry over.
    void SetUp() override { FakeBass().Reset(); }
    // Also runs after a failed ASSERT or a test that has already shut down, so the next test
    // starts with the library out and the fake's handle counters fresh.
    void TearDown() override { UnloadBassLibrary(); }

    // Init, then forget its calls.
    void Start(SoundSys& sound) {
        sound.Init(nullptr);
        ASSERT_TRUE(BassLibraryLoaded());
        FakeBass().calls.clear();
    }

    TempFolder temp;
};

// The line of /proc/self/maps that names where the loaded library came from, or "".
std::string MappedLibrary(const std::string& from) {
    // The kernel ends a mapped file's line with its path and adds (deleted) once that file is
    // unlinked, so a library can be found here after its name is gone from the folder.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(from) != std::string::npos) return line;
    return {};
}

// Sets or (with null) removes an environment variable for one scope.
class ScopedVariable {
public:
    // Keeps the pointer to the name, which has to outlive the object, but copies the old value,
    // because setenv may invalidate what getenv returned. An empty optional means the variable was
    // not set, which is different from set to an empty string.
    ScopedVariable(const char* variable, const char* value) : name(variable) {
        if (const char* old = std::getenv(name)) saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> saved;
};

TEST_F(WithFakeLibrary, BindingLoadsATemporaryFileDeletedAtOnceAndBindsEveryEntryPoint) {
    ASSERT_TRUE(LoadBassLibrary(nullptr));
    EXPECT_THAT(temp.Files(), IsEmpty()) << "the file goes as soon as the library is loaded";
    const std::string mapped = MappedLibrary(temp.Path() + "/bas");
    EXPECT_THAT(mapped, EndsWith(".tmp (deleted)"));
    EXPECT_EQ(BoundEntryPoints(), 91);
    bass::BASS_GetVersion(); // reaches the fake
    // The call passes two arguments, but the fake's function takes none, so the trace shows empty
    // brackets.
    bass::BASS_FXGetParameters(0, nullptr);
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_GetVersion()", "BASS_FXGetParameters()"));

    UnloadBassLibrary();
    EXPECT_FALSE(BassLibraryLoaded());
    EXPECT_EQ(BoundEntryPoints(), 0);
}

// A temporary folder that cannot take the library hands it on to $XDG_RUNTIME_DIR, and
// without that to an anonymous memory file; no file is left anywhere.
TEST_F(WithFakeLibrary, WhenTheTemporaryFolderCannotServeTheNextPlaceDoes) {
    TempFolder runtime;
    // A path below a regular file cannot be created by any user, root included, so this blocks the
    // temporary folder without changing permissions.
    const std::string blocked = temp.Path() + "/file";
    std::ofstream(blocked) << "a file, so no folder below it";
    struct Case {
        const char* name;
        std::string temporary;
        const char* runtimeFolder;
        std::string mappedFrom;
    };
    // The first case is served by the runtime folder, the other two fall through to the memory
    // file. The kernel shows a memory file as /memfd: with (deleted) from the start, so there that
    // mark says nothing about a removed file.
    const Case cases[] = {
        {"missing temporary folder", temp.Path() + "/missing", runtime.Path().c_str(), runtime.Path() + "/bas"},
        {"temporary folder below a file, no runtime folder", blocked + "/tmp", nullptr, "/memfd:bas (deleted)"},
        {"both unusable", blocked + "/tmp", "/nonexistent/runtime", "/memfd:bas (deleted)"},
    };
    for (const Case& c : cases) {
        const ScopedVariable temporary("TMPDIR", c.temporary.c_str());
        const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", c.runtimeFolder);
        testing::internal::CaptureStderr();
        const bool loaded = LoadBassLibrary(nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_NE(MappedLibrary(c.mappedFrom), "") << c.name;
        EXPECT_EQ(said, "") << c.name;
        EXPECT_EQ(BoundEntryPoints(), 91) << c.name;
        // Without this the mapping and the bound pointers of one case would still be there to
        // satisfy the checks of the next.
        UnloadBassLibrary();
    }
    EXPECT_THAT(temp.Files(), ElementsAre("file"));
    EXPECT_THAT(runtime.Files(), IsEmpty());
}

// With no descriptor to spare, no file and no memory file can be made: the sound stays
// off, and the log and the standard error stream say why.
TEST_F(WithFakeLibrary, WithNowhereToLoadTheLibraryTheSoundIsOffAndSaysWhy) {
    LogFile log;
    const std::string logPath = temp.Path() + "/log.txt";
    log.Open(logPath.c_str());
    // The log, the pipe and the spare copy of standard error are opened before the limit is
    // lowered, since descriptors already open keep working but new ones are refused.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const int savedError = dup(2);
    dup2(errors[1], 2);
    close(errors[1]);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit drops to 0. The hard limit stays, so an unprivileged process may raise
    // the soft one again.
    const rlimit none{0, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
    SoundSys sound;
    sound.Init(nullptr, &log);
    // The limit goes back first: dup2 refuses a target number at or above the soft limit, and 2 is
    // above 0.
    setrlimit(RLIMIT_NOFILE, &limit);
    // This closes the pipe's last write end, so the read below ends at once even if nothing was
    // written, where it would otherwise block.
    dup2(savedError, 2);
    close(savedError);
    std::string said(4096, '\0');
    // A failed read gives -1, which as an unsigned size would be huge; the lower bound of 0 turns
    // it into an empty text.
    said.resize(static_cast<std::size_t>(std::max<ssize_t>(read(errors[0], said.data(), said.size()), 0)));
    close(errors[0]);
    log.Close();

    EXPECT_FALSE(BassLibraryLoaded());
    EXPECT_EQ(sound.enabled, 0);
    EXPECT_EQ(BoundEntryPoints(), 0);
    EXPECT_THAT(said, StartsWith("fernmoor: sound is off: the sound library could not be loaded ("));
    EXPECT_THAT(said, HasSubstr(temp.Path() + "/: no temporary file (Too many open files); "));
    EXPECT_THAT(said, HasSubstr("memory: no memory file (Too many open files)).\n"));
    EXPECT_THAT(ReadAll(logPath), HasSubstr("\nSound off: the sound library could not be loaded ("));
    EXPECT_THAT(temp.Files(), ElementsAre("log.txt"));
    // Every operation is harmless without a library; loads still hand out indices.
    EXPECT_EQ(sound.LoadSampleMemory("x", 1, 0), 0);
    // Samples and streams have separate lists, so both first loads get index 0.
    EXPECT_EQ(sound.LoadStreamMemory("x", 1, 0), 0);
    sound.PlaySample(0, 1);
    sound.PlayStream(0, 1);
    sound.SetSampleAttributes(0, -1, 50, 0);
    sound.Shutdown();
    EXPECT_EQ(SampleList()[0].loaded, 0);
    EXPECT_THAT(FakeBass().calls, IsEmpty());
}

TEST_F(WithFakeLibrary, InitStartsTheLibraryAndSetsTheMasterVolume) {
    SoundSys sound;
    sound.masterVolume = 40;
    sound.Init(reinterpret_cast<HWND>(0x1234));
    EXPECT_THAT(FakeBass().calls,
                ElementsAre("BASS_Init(1,44100,4,0x1234,(nil))", "BASS_Start()", "BASS_GetVolume()",
                            "BASS_SetVolume(40)", "BASS_Set3DFactors(-1,1,-1)", "BASS_Apply3D()"));
    EXPECT_EQ(sound.enabled, 1);
    // 80 is what the fake reports; Init has to read it before setting 40, or Shutdown would put
    // back the saver's own volume.
    EXPECT_EQ(sound.savedSystemVolume, 80);
    FakeBass().calls.clear();
    sound.Shutdown();
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_SetVolume(80)", "BASS_Stop()", "BASS_Free()"));
    EXPECT_FALSE(BassLibraryLoaded());
    EXPECT_THAT(temp.Files(), IsEmpty());
    EXPECT_EQ(sound.enabled, 0);
}

TEST_F(WithFakeLibrary, FailedInitKeepsTheWrapperOnlyWithoutThreeDSupport) {
    struct Case {
        int code;
        int enabled;
        std::vector<std::string> shutdown;
    };
    const Case cases[] = {
        // No volume was read, so none is put back.
        {21, 1, {"BASS_Stop()", "BASS_Free()"}},
        {3, 0, {}},
    };
    for (const Case& c : cases) {
        FakeBass().Reset();
        // Assigning the map replaces all earlier results. Code 21 leaves the wrapper enabled and
        // code 3 turns it off; in both cases the 3D calls still follow the failed start, while the
        // volume is neither read nor set.
        FakeBass().results = {{"BASS_Init", 0}, {"BASS_ErrorGetCode", c.code}};
        SoundSys sound;
        sound.Init(nullptr);
        EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_Init(1,44100,4,(nil),(nil))", "BASS_ErrorGetCode()",
                                                  "BASS_Set3DFactors(-1,1,-1)", "BASS_Apply3D()"))
            << c.code;
        EXPECT_EQ(sound.enabled, c.enabled) << c.code;
        FakeBass().calls.clear();
        sound.SetMasterVolume(50); // gated by enabled
        EXPECT_EQ(FakeBass().calls.size(), static_cast<std::size_t>(c.enabled)) << c.code;
        FakeBass().calls.clear();
        sound.Shutdown();
        EXPECT_EQ(FakeBass().calls, c.shutdown) << c.code;
        EXPECT_FALSE(BassLibraryLoaded()) << c.code; // released in either case, file and all
        EXPECT_THAT(temp.Files(), IsEmpty()) << c.code;
    }
}

TEST_F(WithFakeLibrary, AVolumeOutsideTheRangeIsNotPutBack) {
    // The fake turns -1 into 4294967295, which is no usable volume, so Init keeps kNoSavedVolume
    // and Shutdown leaves out BASS_SetVolume.
    FakeBass().results = {{"BASS_GetVolume", -1}};
    SoundSys sound;
    Start(sound);
    EXPECT_EQ(sound.savedSystemVolume, SoundSys::kNoSavedVolume);
    sound.Shutdown();
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_Stop()", "BASS_Free()"));
}

TEST_F(WithFakeLibrary, PlaySampleStartsOnlyASampleThatIsNotSounding) {
    SoundSys sound;
    Start(sound);
    ASSERT_EQ(sound.LoadSampleMemory("WAVE475", 7, 0), 0);
    sound.PlaySample(0, 1);
    sound.SetSampleAttributes(0, -1, 70, -30);
    // The query for channel 0 comes from an entry that has not played yet. The loop flag, 4 or 0,
    // goes to the sample's handle 101, while play and attributes go to the channel 301.
    EXPECT_THAT(FakeBass().calls,
                ElementsAre("BASS_SampleLoad(1,WAVE475,0,7,1,0)", "BASS_ChannelIsActive(0)",
                            "BASS_SampleGetChannel(101,0)", "BASS_ChannelPlay(301,1)",
                            "BASS_ChannelSetFlags(101,4)", "BASS_ChannelSetAttributes(301,-1,70,-30)"));
    EXPECT_EQ(SampleList()[0].channel, 301u);
    // Still sounding: not restarted, not even its loop flag changed; the attributes still go.
    FakeBass().calls.clear();
    FakeBass().results["BASS_ChannelIsActive"] = 1;
    sound.PlaySample(0, 0);
    sound.SetSampleAttributes(0, -1, 60, 100);
    EXPECT_THAT(FakeBass().calls,
                ElementsAre("BASS_ChannelIsActive(301)", "BASS_ChannelSetAttributes(301,-1,60,100)"));
    // Finished: a new channel, no loop.
    FakeBass().calls.clear();
    // A play that goes ahead asks for a fresh channel, 302 here, though the query before it still
    // names the old 301.
    FakeBass().results["BASS_ChannelIsActive"] = 0;
    sound.PlaySample(0, 0);
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_ChannelIsActive(301)", "BASS_SampleGetChannel(101,0)",
                                              "BASS_ChannelPlay(302,1)", "BASS_ChannelSetFlags(101,0)"));
}

TEST_F(WithFakeLibrary, PauseResumeAndStopReachOnlyAnActiveChannel) {
    SoundSys sound;
    Start(sound);
    sound.LoadSampleMemory("WAVE475", 7, 0);
    sound.PlaySample(0, 0);
    FakeBass().calls.clear();
    sound.PauseSample(0);
    sound.ResumeSample(0);
    sound.StopSample(0);
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_ChannelIsActive(301)", "BASS_ChannelIsActive(301)",
                                              "BASS_ChannelIsActive(301)"));
    FakeBass().calls.clear();
    FakeBass().results["BASS_ChannelIsActive"] = 1;
    sound.PauseSample(0);
    sound.ResumeSample(0);
    sound.StopSample(0);
    // Resuming is a play with restart 0, which goes on from where the pause left the channel.
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_ChannelIsActive(301)", "BASS_ChannelPause(301)",
                                              "BASS_ChannelIsActive(301)", "BASS_ChannelPlay(301,0)",
                                              "BASS_ChannelIsActive(301)", "BASS_ChannelStop(301)"));
    FakeBass().calls.clear();
    sound.SetSample3DAttributes(0, 1.5f, 90.0f, 120, 240, 50);
    sound.SetSample3DPosition(0, 1, 2, 3, 4, 5, 6);
    // 3D changes take effect in BASS only at BASS_Apply3D, so one follows each setter. Neither
    // asks whether the channel is active, and the wrapper passes null for the orientation.
    EXPECT_THAT(FakeBass().calls,
                ElementsAre("BASS_ChannelSet3DAttributes(301,0,1.5,90,120,240,50)", "BASS_Apply3D()",
                            "BASS_ChannelSet3DPosition(301,1/2/3,null,4/5/6)", "BASS_Apply3D()"));
    EXPECT_EQ(SampleList()[0].position.y, 2.0f);
    EXPECT_EQ(SampleList()[0].velocity.z, 6.0f);
}

TEST_F(WithFakeLibrary, StreamOperations) {
    SoundSys sound;
    Start(sound);
    ASSERT_EQ(sound.LoadStreamMemory("SOUND468", 8, 0), 0);
    sound.PlayStream(0, 1);
    sound.PauseStream(0);
    sound.ResumeStream(0);
    sound.StopStream(0);
    sound.SetStreamSync(0, 2, [](HSYNC, DWORD, DWORD, DWORD) {});
    sound.PlayStream(0, 0);
    // Unlike samples, streams are not asked whether they are active. PlayStream starts from the
    // beginning with restart 1 and ResumeStream goes on with 0; the second play shows the loop
    // flag going from 4 back to 0.
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_StreamCreateFile(1,SOUND468,0,8,0)",
                                              "BASS_ChannelPlay(201,1)", "BASS_ChannelSetFlags(201,4)",
                                              "BASS_ChannelPause(201)", "BASS_ChannelPlay(201,0)",
                                              "BASS_ChannelStop(201)", "BASS_ChannelSetSync(201,2,0,proc,0)",
                                              "BASS_ChannelPlay(201,1)", "BASS_ChannelSetFlags(201,0)"));
}

TEST_F(WithFakeLibrary, EveryIndexedOperationRefusesBadIndicesAndUnloadedEntries) {
    SoundSys sound;
    Start(sound);
    // A handle of 0 means the load failed. The entry is still added, with loaded 0, so the indices
    // of later loads do not depend on whether this one worked.
    FakeBass().results = {{"BASS_SampleLoad", 0}, {"BASS_StreamCreateFile", 0}};
    EXPECT_EQ(sound.LoadSampleMemory("bad", 3, 0), 0); // refused, yet it has an index
    EXPECT_EQ(sound.LoadStreamMemory("bad", 3, 0), 0);
    EXPECT_EQ(SampleList()[0].loaded, 0);
    EXPECT_STREQ(SampleList()[0].name, "Sample");
    EXPECT_STREQ(StreamList()[0].name, "Stream");
    FakeBass().calls.clear();
    for (std::int32_t index : {-1, 0, 1, 1000}) {
        sound.PlaySample(index, 1);
        sound.SetSampleAttributes(index, -1, 50, 0);
        sound.PauseSample(index);
        sound.ResumeSample(index);
        sound.StopSample(index);
        sound.SetSample3DAttributes(index, 1, 2, 3, 4, 5);
        sound.SetSample3DPosition(index, 1, 2, 3, 4, 5, 6);
        sound.PlayStream(index, 1);
        sound.PauseStream(index);
        sound.ResumeStream(index);
        sound.StopStream(index);
        sound.SetStreamSync(index, 2, nullptr);
    }
    // Index 0 is left out, because it names an existing entry; -1 and 1 are the nearest indices
    // outside the list.
    for (std::int32_t index : {-1, 1}) {
        sound.FreeSample(index);
        sound.FreeStream(index);
    }
    EXPECT_THAT(FakeBass().calls, IsEmpty());
    EXPECT_EQ(SampleList().size(), 1u);
    EXPECT_EQ(StreamList().size(), 1u);
}

TEST_F(WithFakeLibrary, FreeMovesLaterEntriesDown) {
    SoundSys sound;
    Start(sound);
    for (int i = 0; i < 3; ++i)
        sound.LoadSampleMemory("WAVE", 4, 0);
    sound.LoadStreamMemory("SOUND", 5, 0);
    sound.LoadStreamMemory("SOUND", 5, 0);
    FakeBass().calls.clear();
    // Freeing index 0 leaves handles 102 and 103 at 0 and 1, so an index kept from before the call
    // now means the next sample. Freeing the last stream moves nothing.
    sound.FreeSample(0);
    sound.FreeStream(1);
    EXPECT_THAT(FakeBass().calls, ElementsAre("BASS_SampleFree(101)", "BASS_StreamFree(202)"));
    ASSERT_EQ(SampleList().size(), 2u);
    EXPECT_EQ(SampleList()[0].handle, 102u);
    EXPECT_EQ(SampleList()[1].handle, 103u);
    ASSERT_EQ(StreamList().size(), 1u);
    EXPECT_EQ(StreamList()[0].handle, 201u);
}

TEST_F(WithFakeLibrary, ShutdownReleasesEverySampleThenEveryStream) {
    SoundSys sound;
    Start(sound);
    sound.LoadSampleMemory("WAVE", 4, 0);
    // The refused load gets an entry with handle 0, and Shutdown stops and frees that one too, as
    // the two calls with 0 below show.
    FakeBass().results["BASS_SampleLoad"] = 0;
    sound.LoadSampleMemory("bad", 3, 0);
    FakeBass().results.clear();
    sound.LoadStreamMemory("SOUND", 5, 0);
    FakeBass().calls.clear();
    sound.Shutdown();
    // The volume goes back while the library is still running, and BASS_Free comes last, after the
    // samples and streams have been released.
    EXPECT_THAT(FakeBass().calls,
                ElementsAre("BASS_SetVolume(80)", "BASS_SampleStop(101)", "BASS_SampleFree(101)",
                            "BASS_SampleStop(0)", "BASS_SampleFree(0)", "BASS_StreamFree(201)", "BASS_Stop()",
                            "BASS_Free()"));
    EXPECT_THAT(temp.Files(), IsEmpty());
    EXPECT_EQ(SampleList().size(), 2u); // the lists keep their entries
    FakeBass().calls.clear();
    sound.Shutdown(); // a second shutdown does nothing
    sound.SetMasterVolume(10);
    EXPECT_THAT(FakeBass().calls, IsEmpty());
}

TEST_F(WithFakeLibrary, FileLoadsNameTheirEntriesWithinTheirSpace) {
    SoundSys sound;
    Start(sound);
    const std::string longName(300, 'n');
    sound.LoadSampleFile(longName.c_str(), 0);
    sound.LoadStreamFile("music.ogg", 4);
    // A file load passes memory 0 and length 0, and the flags go through unchanged, as the 4 for
    // the stream shows.
    EXPECT_THAT(FakeBass().calls,
                ElementsAre("BASS_SampleLoad(0,file,0,0,1,0)", "BASS_StreamCreateFile(0,file,0,0,4)"));
    // Of 300 characters 127 are kept, and the entry's name still ends in a null byte; without it
    // this string would run on past the name.
    EXPECT_EQ(std::string(SampleList()[0].name), longName.substr(0, 127));
    EXPECT_STREQ(StreamList()[0].name, "music.ogg");
}

} // namespace
