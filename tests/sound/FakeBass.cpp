// A stand-in for the audio library, built as a shared object and embedded as resource
// "BASS" 471 of the binding tests. Every entry point reports its call, arguments as
// text, to FakeBassCall in the test program, which may replace the result.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

using BOOL = int;
using DWORD = std::uint32_t;
using QWORD = std::uint64_t;

// The test program defines this with default visibility. The shared object only refers to it and
// the dynamic linker binds the two, so the program has to export the symbol.
extern "C" long long FakeBassCall(const char* call, long long result);

namespace {

// Each kind of handle counts up from its own hundred, so a number in a trace tells what it is: 102
// is the second sample, 301 the first channel. The counters live in the shared object and nothing
// here resets them, so tests that expect 101 after a load depend on the library having been
// unloaded before.
DWORD nextSample = 101, nextStream = 201, nextChannel = 301, nextSync = 401;

// Formats the call and hands it on with the result the entry point would give by itself; the
// caller narrows what comes back to its own type. The text is cut at 255 characters and lives only
// for this call, so FakeBassCall has to copy it.
long long Call(long long result, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return FakeBassCall(text, result);
}

// The first bytes of a memory block, which name the fixture it came from.
const char* Peek(BOOL memory, const void* data, char (&text)[17]) {
    // A load from a file shows as the fixed word file, so no path gets into a trace. For a memory
    // block the copy stops at the first null byte or after 16 bytes; the length argument plays no
    // part.
    std::snprintf(text, sizeof text, "%.16s", memory ? static_cast<const char*>(data) : "file");
    // Ends the text at the first newline, so that a block whose first line is WAVE475 shows as
    // just that.
    for (char& c : text)
        if (c == '\n') c = '\0';
    return text;
}

} // namespace

#define FM_EXPORT extern "C" __attribute__((visibility("default")))

FM_EXPORT BOOL BASS_SetConfig(DWORD option, DWORD value) {
    return Call(1, "BASS_SetConfig(%u,%u)", option, value);
}
FM_EXPORT int BASS_ErrorGetCode() {
    return Call(0, "BASS_ErrorGetCode()");
}
// The pointers print with %p, which glibc writes as 0x1234 or, for null, as (nil); the expected
// traces use those spellings.
FM_EXPORT BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, const void* clsid) {
    return Call(1, "BASS_Init(%d,%u,%u,%p,%p)", device, freq, flags, window, clsid);
}
FM_EXPORT BOOL BASS_Free() {
    return Call(1, "BASS_Free()");
}
FM_EXPORT BOOL BASS_Start() {
    return Call(1, "BASS_Start()");
}
FM_EXPORT BOOL BASS_Stop() {
    return Call(1, "BASS_Stop()");
}
FM_EXPORT BOOL BASS_SetVolume(DWORD volume) {
    return Call(1, "BASS_SetVolume(%u)", volume);
}
// Tests look for this 80 when the volume is put back. A replacement of -1 becomes 4294967295 here.
FM_EXPORT DWORD BASS_GetVolume() {
    return static_cast<DWORD>(Call(80, "BASS_GetVolume()"));
}
FM_EXPORT BOOL BASS_Set3DFactors(float distance, float rolloff, float doppler) {
    return Call(1, "BASS_Set3DFactors(%g,%g,%g)", distance, rolloff, doppler);
}
FM_EXPORT void BASS_Apply3D() {
    Call(0, "BASS_Apply3D()");
}
FM_EXPORT DWORD BASS_SampleLoad(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD max,
                                DWORD flags) {
    char text[17];
    // The counter moves on before FakeBassCall is asked, so a load whose result a test replaces
    // with 0 still uses up a number: after 101 and a refused load the next sample is 103.
    return static_cast<DWORD>(Call(nextSample++, "BASS_SampleLoad(%d,%s,%u,%u,%u,%u)", memory,
                                   Peek(memory, file, text), offset, length, max, flags));
}
FM_EXPORT void BASS_SampleFree(DWORD handle) {
    Call(0, "BASS_SampleFree(%u)", handle);
}
FM_EXPORT DWORD BASS_SampleGetChannel(DWORD handle, BOOL onlyNew) {
    // Each call hands out a new channel, even for the same sample, so a second play of sample 101
    // gets 302 after 301.
    return static_cast<DWORD>(Call(nextChannel++, "BASS_SampleGetChannel(%u,%d)", handle, onlyNew));
}
FM_EXPORT BOOL BASS_SampleStop(DWORD handle) {
    return Call(1, "BASS_SampleStop(%u)", handle);
}
FM_EXPORT DWORD BASS_StreamCreateFile(BOOL memory, const void* file, DWORD offset, DWORD length,
                                      DWORD flags) {
    char text[17];
    return static_cast<DWORD>(Call(nextStream++, "BASS_StreamCreateFile(%d,%s,%u,%u,%u)", memory,
                                   Peek(memory, file, text), offset, length, flags));
}
FM_EXPORT void BASS_StreamFree(DWORD handle) {
    Call(0, "BASS_StreamFree(%u)", handle);
}
FM_EXPORT DWORD BASS_ChannelIsActive(DWORD handle) {
    // Channels count as not active by default; a test stores 1 under this name to make one seem to
    // sound.
    return static_cast<DWORD>(Call(0, "BASS_ChannelIsActive(%u)", handle));
}
FM_EXPORT BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags) {
    return Call(1, "BASS_ChannelSetFlags(%u,%u)", handle, flags);
}
FM_EXPORT BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    return Call(1, "BASS_ChannelPlay(%u,%d)", handle, restart);
}
FM_EXPORT BOOL BASS_ChannelStop(DWORD handle) {
    return Call(1, "BASS_ChannelStop(%u)", handle);
}
FM_EXPORT BOOL BASS_ChannelPause(DWORD handle) {
    return Call(1, "BASS_ChannelPause(%u)", handle);
}
FM_EXPORT BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan) {
    return Call(1, "BASS_ChannelSetAttributes(%u,%d,%d,%d)", handle, freq, volume, pan);
}
FM_EXPORT BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float minDistance, float maxDistance,
                                           int insideAngle, int outsideAngle, int outsideVolume) {
    return Call(1, "BASS_ChannelSet3DAttributes(%u,%d,%g,%g,%d,%d,%d)", handle, mode, minDistance,
                maxDistance, insideAngle, outsideAngle, outsideVolume);
}
FM_EXPORT BOOL BASS_ChannelSet3DPosition(DWORD handle, const float* position, const float* orientation,
                                         const float* velocity) {
    // position and velocity are read without a check and have to point to three floats each; only
    // orientation may be null.
    return Call(1, "BASS_ChannelSet3DPosition(%u,%g/%g/%g,%s,%g/%g/%g)", handle, position[0], position[1],
                position[2], orientation ? "orientation" : "null", velocity[0], velocity[1], velocity[2]);
}
FM_EXPORT DWORD BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, void* proc, DWORD user) {
    // The callback shows only as proc or null, since its address can differ between runs, and
    // nothing here calls it. The cast makes param match %llu where the 64-bit type is another one.
    return static_cast<DWORD>(Call(nextSync++, "BASS_ChannelSetSync(%u,%u,%llu,%s,%u)", handle, type,
                                   static_cast<unsigned long long>(param), proc ? "proc" : "null", user));
}

// The entry points the saver binds but never calls.
#define FM_BOUND_ONLY(name)                                                                                  \
    FM_EXPORT long long name() {                                                                             \
        return Call(0, #name "()");                                                                          \
    }
// These take no parameters, so a trace shows empty brackets whatever the caller passed. The 66
// names here and the 25 functions above make the 91 entry points the tests count; with
// FAKE_BASS_INCOMPLETE defined the last one is left out and 90 remain.
FM_BOUND_ONLY(BASS_GetConfig)
FM_BOUND_ONLY(BASS_GetVersion)
FM_BOUND_ONLY(BASS_GetDeviceDescription)
FM_BOUND_ONLY(BASS_SetDevice)
FM_BOUND_ONLY(BASS_GetDevice)
FM_BOUND_ONLY(BASS_GetDSoundObject)
FM_BOUND_ONLY(BASS_GetInfo)
FM_BOUND_ONLY(BASS_Update)
FM_BOUND_ONLY(BASS_GetCPU)
FM_BOUND_ONLY(BASS_Pause)
FM_BOUND_ONLY(BASS_Get3DFactors)
FM_BOUND_ONLY(BASS_Set3DPosition)
FM_BOUND_ONLY(BASS_Get3DPosition)
FM_BOUND_ONLY(BASS_SetEAXParameters)
FM_BOUND_ONLY(BASS_GetEAXParameters)
FM_BOUND_ONLY(BASS_MusicLoad)
FM_BOUND_ONLY(BASS_MusicFree)
FM_BOUND_ONLY(BASS_MusicGetName)
FM_BOUND_ONLY(BASS_MusicGetLength)
FM_BOUND_ONLY(BASS_MusicSetAttribute)
FM_BOUND_ONLY(BASS_MusicGetAttribute)
FM_BOUND_ONLY(BASS_SampleCreate)
FM_BOUND_ONLY(BASS_SampleCreateDone)
FM_BOUND_ONLY(BASS_SampleGetInfo)
FM_BOUND_ONLY(BASS_SampleSetInfo)
FM_BOUND_ONLY(BASS_StreamCreate)
FM_BOUND_ONLY(BASS_StreamCreateURL)
FM_BOUND_ONLY(BASS_StreamCreateFileUser)
FM_BOUND_ONLY(BASS_StreamGetLength)
FM_BOUND_ONLY(BASS_StreamGetTags)
FM_BOUND_ONLY(BASS_StreamGetFilePosition)
FM_BOUND_ONLY(BASS_RecordGetDeviceDescription)
FM_BOUND_ONLY(BASS_RecordInit)
FM_BOUND_ONLY(BASS_RecordSetDevice)
FM_BOUND_ONLY(BASS_RecordGetDevice)
FM_BOUND_ONLY(BASS_RecordFree)
FM_BOUND_ONLY(BASS_RecordGetInfo)
FM_BOUND_ONLY(BASS_RecordGetInputName)
FM_BOUND_ONLY(BASS_RecordSetInput)
FM_BOUND_ONLY(BASS_RecordGetInput)
FM_BOUND_ONLY(BASS_RecordStart)
FM_BOUND_ONLY(BASS_ChannelBytes2Seconds)
FM_BOUND_ONLY(BASS_ChannelSeconds2Bytes)
FM_BOUND_ONLY(BASS_ChannelGetDevice)
FM_BOUND_ONLY(BASS_ChannelGetInfo)
FM_BOUND_ONLY(BASS_ChannelPreBuf)
FM_BOUND_ONLY(BASS_ChannelGetAttributes)
FM_BOUND_ONLY(BASS_ChannelSlideAttributes)
FM_BOUND_ONLY(BASS_ChannelIsSliding)
FM_BOUND_ONLY(BASS_ChannelGet3DAttributes)
FM_BOUND_ONLY(BASS_ChannelGet3DPosition)
FM_BOUND_ONLY(BASS_ChannelSetPosition)
FM_BOUND_ONLY(BASS_ChannelGetPosition)
FM_BOUND_ONLY(BASS_ChannelGetLevel)
FM_BOUND_ONLY(BASS_ChannelGetData)
FM_BOUND_ONLY(BASS_ChannelRemoveSync)
FM_BOUND_ONLY(BASS_ChannelSetDSP)
FM_BOUND_ONLY(BASS_ChannelRemoveDSP)
FM_BOUND_ONLY(BASS_ChannelSetFX)
FM_BOUND_ONLY(BASS_ChannelRemoveFX)
FM_BOUND_ONLY(BASS_ChannelSetEAXMix)
FM_BOUND_ONLY(BASS_ChannelGetEAXMix)
FM_BOUND_ONLY(BASS_ChannelSetLink)
FM_BOUND_ONLY(BASS_ChannelRemoveLink)
FM_BOUND_ONLY(BASS_FXSetParameters)
#if !defined(FAKE_BASS_INCOMPLETE)
FM_BOUND_ONLY(BASS_FXGetParameters)
#endif
