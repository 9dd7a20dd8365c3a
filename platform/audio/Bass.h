// The BASS 2.1-shaped audio library: types, codes and the 91 entry points, exported by
// name from its own shared object. Samples and streams are Ogg Vorbis, mixed in software
// and played through OpenAL Soft; entry points without a use here fail with
// BASS_ERROR_NOTAVAIL. FM_BASS_ENTRY_POINTS lists the names in the binding's order.
#pragma once

#include <cstdint>

#include "platform/win32/Win32Types.h"

using QWORD = std::uint64_t;
using HMUSIC = DWORD;
using HSAMPLE = DWORD;
using HCHANNEL = DWORD;
using HSTREAM = DWORD;
using HRECORD = DWORD;
using HSYNC = DWORD;
using HDSP = DWORD;
using HFX = DWORD;

// Declared but not defined: BASS_Init takes just a pointer to it and does not read it.
struct GUID;

// Three floats passed by pointer; BASS_ChannelSet3DPosition copies the whole struct, so the
// caller's vector need not outlive the call.
struct BASS_3DVECTOR {
    float x, y, z;
};

// These four stay incomplete, because the prototypes below use them only through pointers. Code
// that wants a member needs a full definition first.
struct BASS_INFO;
struct BASS_SAMPLE;
struct BASS_RECORDINFO;
struct BASS_CHANNELINFO;

using SYNCPROC = void(HSYNC handle, DWORD channel, DWORD data, DWORD user);
using STREAMPROC = DWORD(HSTREAM handle, void* buffer, DWORD length, DWORD user);
using DSPPROC = void(HDSP handle, DWORD channel, void* buffer, DWORD length, DWORD user);
using RECORDPROC = BOOL(HRECORD handle, const void* buffer, DWORD length, DWORD user);
using DOWNLOADPROC = void(const void* buffer, DWORD length, DWORD user);
using STREAMFILEPROC = DWORD(DWORD action, DWORD param1, DWORD param2, DWORD user);

// Error codes (BASS_ErrorGetCode).
constexpr int BASS_OK = 0;
// BASS_SampleLoad gives this when the decoded sound would pass its size limit.
constexpr int BASS_ERROR_MEM = 1;
// Given by the loaders when a file cannot be opened or read, or when the offset lies beyond its
// end.
constexpr int BASS_ERROR_FILEOPEN = 2;
// BASS_Init gives this when the output cannot be opened.
constexpr int BASS_ERROR_DRIVER = 3;
// The handle is unknown, already freed, or of the wrong kind, such as a sample channel passed to
// BASS_StreamFree.
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
// The call needs a successful BASS_Init first, or BASS_Free has run since.
constexpr int BASS_ERROR_INIT = 8;
// BASS_Init was called twice without BASS_Free between.
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_NOPAUSE = 16;
// From BASS_SampleGetChannel when every channel of the sample is taken and the caller asked for a
// new one.
constexpr int BASS_ERROR_NOCHAN = 18;
// BASS_ChannelSetSync was given a type other than BASS_SYNC_END.
constexpr int BASS_ERROR_ILLTYPE = 19;
// An argument is outside its range; the setters that return it have changed nothing.
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_NO3D = 21;
// BASS_Init was given a device other than -1 or 1.
constexpr int BASS_ERROR_DEVICE = 23;
// BASS_ChannelPause was called on a channel that is not playing.
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_NOTAVAIL = 37;
// The data is not a complete Ogg stream, cannot be decoded, or decodes to nothing.
constexpr int BASS_ERROR_FILEFORM = 41;

// Init flags, sample and channel flags, configuration options.
constexpr DWORD BASS_DEVICE_3D = 4;
// Has the same value as the device flag above and the option below, without conflict: each goes to
// a different parameter. The loaders and BASS_ChannelSetFlags take this one.
constexpr DWORD BASS_SAMPLE_LOOP = 4;
// The two options BASS_SetConfig accepts; each is a volume from 0 to 100 that scales all channels
// of its kind on top of their own volume.
constexpr DWORD BASS_CONFIG_GVOL_SAMPLE = 4;
constexpr DWORD BASS_CONFIG_GVOL_STREAM = 5;

// Channel states (BASS_ChannelIsActive).
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
// The state alone does not guarantee sound: after BASS_Stop a channel can be set playing, but it
// is not mixed until BASS_Start.
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
// Reached from playing through BASS_ChannelPause; BASS_ChannelPlay without restart continues from
// the same place.
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// Sync types (BASS_ChannelSetSync).
constexpr DWORD BASS_SYNC_END = 2;

#if defined(FM_BASS_BUILD)
// Keeps the entry points visible in the shared object even when it is built with symbols hidden by
// default, so they can be looked up by name. Code that merely includes the header gets plain
// declarations.
#define FM_BASS_API __attribute__((visibility("default")))
#else
#define FM_BASS_API
#endif

extern "C" {
// Works before BASS_Init. Takes the two volume options with a value up to 100; anything else fails
// with BASS_ERROR_ILLPARAM.
FM_BASS_API BOOL BASS_SetConfig(DWORD option, DWORD value);
FM_BASS_API DWORD BASS_GetConfig(DWORD option);
FM_BASS_API DWORD BASS_GetVersion();
FM_BASS_API const char* BASS_GetDeviceDescription(DWORD device);
// The code left by the calling thread's latest call that sets one. Read it right after a failure
// and on the same thread, since a later success resets it to BASS_OK.
FM_BASS_API int BASS_ErrorGetCode();
// Opens the output at freq, from 8000 to 192000 Hz, on device -1 or 1, and starts mixing. The
// flags, window and clsid are not used. It sets the master volume back to 100.
FM_BASS_API BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* clsid);
FM_BASS_API BOOL BASS_SetDevice(DWORD device);
FM_BASS_API DWORD BASS_GetDevice();
// Ends the output and discards every sample, stream, channel and sync, so all handles held by the
// caller become invalid. BASS_Init may be called again afterwards.
FM_BASS_API BOOL BASS_Free();
FM_BASS_API void* BASS_GetDSoundObject(DWORD object);
FM_BASS_API BOOL BASS_GetInfo(BASS_INFO* info);
FM_BASS_API BOOL BASS_Update();
FM_BASS_API float BASS_GetCPU();
// Lets mixing go on after BASS_Stop. BASS_Init already starts it, and channels that were stopped
// need BASS_ChannelPlay again.
FM_BASS_API BOOL BASS_Start();
// Silences the library and puts all channels in the stopped state, while the samples and streams
// stay loaded.
FM_BASS_API BOOL BASS_Stop();
FM_BASS_API BOOL BASS_Pause();
// Master volume in percent. It scales samples and streams alike: a master of 50 halves a channel
// that plays at 80 to an effective 40.
FM_BASS_API BOOL BASS_SetVolume(DWORD volume);
// Returns 0 to 100, or the DWORD value of -1 before BASS_Init.
FM_BASS_API DWORD BASS_GetVolume();
// Stores the factors; a negative one means no change, so (-1, 0.5, -1) alters the rolloff alone.
FM_BASS_API BOOL BASS_Set3DFactors(float distance, float rolloff, float doppler);
FM_BASS_API BOOL BASS_Get3DFactors(float* distance, float* rolloff, float* doppler);
FM_BASS_API BOOL BASS_Set3DPosition(const BASS_3DVECTOR* position, const BASS_3DVECTOR* velocity,
                                    const BASS_3DVECTOR* front, const BASS_3DVECTOR* top);
FM_BASS_API BOOL BASS_Get3DPosition(BASS_3DVECTOR* position, BASS_3DVECTOR* velocity, BASS_3DVECTOR* front,
                                    BASS_3DVECTOR* top);
// Returns nothing and does not fail; it sets the error code to BASS_OK.
FM_BASS_API void BASS_Apply3D();
FM_BASS_API BOOL BASS_SetEAXParameters(int environment, float volume, float decay, float damping);
FM_BASS_API BOOL BASS_GetEAXParameters(DWORD* environment, float* volume, float* decay, float* damping);
FM_BASS_API HMUSIC BASS_MusicLoad(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD flags,
                                  DWORD freq);
FM_BASS_API void BASS_MusicFree(HMUSIC handle);
FM_BASS_API const char* BASS_MusicGetName(HMUSIC handle);
FM_BASS_API DWORD BASS_MusicGetLength(HMUSIC handle, BOOL playLength);
FM_BASS_API BOOL BASS_MusicSetAttribute(HMUSIC handle, DWORD attribute, DWORD value);
FM_BASS_API DWORD BASS_MusicGetAttribute(HMUSIC handle, DWORD attribute);
// Decodes a whole sound into memory and returns its handle, or 0. It cannot be played by that
// handle: BASS_SampleGetChannel gives a playable one. With memory set, file points to the bytes
// and length must not be 0; otherwise it is a path, and length 0 means up to the end. max limits
// the channels at one time.
FM_BASS_API HSAMPLE BASS_SampleLoad(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD max,
                                    DWORD flags);
FM_BASS_API void* BASS_SampleCreate(DWORD length, DWORD freq, DWORD max, DWORD flags);
FM_BASS_API HSAMPLE BASS_SampleCreateDone();
// Also removes the channels made from the sample, so sounds still playing from it are cut off and
// their handles become invalid.
FM_BASS_API void BASS_SampleFree(HSAMPLE handle);
FM_BASS_API BOOL BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info);
FM_BASS_API BOOL BASS_SampleSetInfo(HSAMPLE handle, const BASS_SAMPLE* info);
// Returns a channel of the sample that still has to be started with BASS_ChannelPlay. At the
// limit, onlyNew makes the call fail; without it the oldest channel is removed. With max 2 and
// channels A and B, a third request drops A.
FM_BASS_API HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlyNew);
// Stops all channels of the sample but keeps them, so their handles can be played again.
FM_BASS_API BOOL BASS_SampleStop(HSAMPLE handle);
FM_BASS_API HSTREAM BASS_StreamCreate(DWORD freq, DWORD channels, DWORD flags, STREAMPROC* proc, DWORD user);
// Like BASS_SampleLoad, but the sound is decoded while it plays and the handle returned is itself
// the channel. Of the flags, BASS_SAMPLE_LOOP is the one read.
FM_BASS_API HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, DWORD offset, DWORD length,
                                          DWORD flags);
FM_BASS_API HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc,
                                         DWORD user);
FM_BASS_API HSTREAM BASS_StreamCreateFileUser(BOOL buffered, DWORD flags, STREAMFILEPROC* proc, DWORD user);
// Accepts streams alone; a sample's channel goes away through BASS_SampleFree or by being
// recycled.
FM_BASS_API void BASS_StreamFree(HSTREAM handle);
FM_BASS_API QWORD BASS_StreamGetLength(HSTREAM handle);
FM_BASS_API const char* BASS_StreamGetTags(HSTREAM handle, DWORD tags);
FM_BASS_API DWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);
FM_BASS_API const char* BASS_RecordGetDeviceDescription(DWORD device);
FM_BASS_API BOOL BASS_RecordInit(int device);
FM_BASS_API BOOL BASS_RecordSetDevice(DWORD device);
FM_BASS_API DWORD BASS_RecordGetDevice();
FM_BASS_API BOOL BASS_RecordFree();
FM_BASS_API BOOL BASS_RecordGetInfo(BASS_RECORDINFO* info);
FM_BASS_API const char* BASS_RecordGetInputName(int input);
FM_BASS_API BOOL BASS_RecordSetInput(int input, DWORD setting);
FM_BASS_API DWORD BASS_RecordGetInput(int input);
FM_BASS_API HRECORD BASS_RecordStart(DWORD freq, DWORD channels, DWORD flags, RECORDPROC* proc, DWORD user);
FM_BASS_API float BASS_ChannelBytes2Seconds(DWORD handle, QWORD position);
FM_BASS_API QWORD BASS_ChannelSeconds2Bytes(DWORD handle, float seconds);
FM_BASS_API DWORD BASS_ChannelGetDevice(DWORD handle);
// Returns one of the BASS_ACTIVE_ states. An unknown handle also gives BASS_ACTIVE_STOPPED, and
// BASS_ErrorGetCode tells the two apart.
FM_BASS_API DWORD BASS_ChannelIsActive(DWORD handle);
FM_BASS_API BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
// Switches looping on or off for a channel, or for a sample with all its present and future
// channels. Other flags have no effect, and leaving the loop bit out turns looping off.
FM_BASS_API BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags);
FM_BASS_API BOOL BASS_ChannelPreBuf(DWORD handle);
// Starts or resumes. With restart set, or once the sound has run out, it begins at the start;
// otherwise it continues from the current position.
FM_BASS_API BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// Leaves the position where it is, so a later BASS_ChannelPlay without restart continues from
// there.
FM_BASS_API BOOL BASS_ChannelStop(DWORD handle);
// Valid only while the channel is playing; a second call in a row fails with BASS_ERROR_NOPLAY.
FM_BASS_API BOOL BASS_ChannelPause(DWORD handle);
// freq is -1 for no change, 0 for the sound's own rate, or 100 to 100000 Hz; volume is -1 or 0 to
// 100; pan runs from -100 (left) to 100 (right), with -101 for no change. To change the volume
// alone, pass (-1, 60, -101).
FM_BASS_API BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
FM_BASS_API BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan);
FM_BASS_API BOOL BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time);
FM_BASS_API DWORD BASS_ChannelIsSliding(DWORD handle);
// Records the values with the channel; negative ones keep what is there, and angles above 360 or a
// volume above 100 are capped.
FM_BASS_API BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float minDistance, float maxDistance,
                                             int insideAngle, int outsideAngle, int outsideVolume);
FM_BASS_API BOOL BASS_ChannelGet3DAttributes(DWORD handle, DWORD* mode, float* minDistance,
                                             float* maxDistance, DWORD* insideAngle, DWORD* outsideAngle,
                                             DWORD* outsideVolume);
// Each vector may be null to keep the present one, so a moving source can pass its position and
// velocity alone.
FM_BASS_API BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* position,
                                           const BASS_3DVECTOR* orientation, const BASS_3DVECTOR* velocity);
FM_BASS_API BOOL BASS_ChannelGet3DPosition(DWORD handle, BASS_3DVECTOR* position, BASS_3DVECTOR* orientation,
                                           BASS_3DVECTOR* velocity);
FM_BASS_API BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position);
FM_BASS_API QWORD BASS_ChannelGetPosition(DWORD handle);
FM_BASS_API DWORD BASS_ChannelGetLevel(DWORD handle);
FM_BASS_API DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Calls proc on the output thread each time the channel ends; param is not used. The procedure
// holds up the next block while it runs, so it should be short. It receives the sync handle, the
// channel, 0 and user, and may call the library.
FM_BASS_API HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, DWORD user);
FM_BASS_API BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
FM_BASS_API HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, DWORD user);
FM_BASS_API BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);
FM_BASS_API HFX BASS_ChannelSetFX(DWORD handle, DWORD type);
FM_BASS_API BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx);
FM_BASS_API BOOL BASS_ChannelSetEAXMix(DWORD handle, float mix);
FM_BASS_API BOOL BASS_ChannelGetEAXMix(DWORD handle, float* mix);
FM_BASS_API BOOL BASS_ChannelSetLink(DWORD handle, DWORD channel);
FM_BASS_API BOOL BASS_ChannelRemoveLink(DWORD handle, DWORD channel);
FM_BASS_API BOOL BASS_FXSetParameters(HFX handle, const void* parameters);
FM_BASS_API BOOL BASS_FXGetParameters(HFX handle, void* parameters);
}

// X(name) for each entry point, in the order the binding resolves them.
#define FM_BASS_ENTRY_POINTS(X)                                                                              \
    X(BASS_SetConfig)                                                                                        \
    X(BASS_GetConfig)                                                                                        \
    X(BASS_GetVersion)                                                                                       \
    X(BASS_GetDeviceDescription)                                                                             \
    X(BASS_ErrorGetCode)                                                                                     \
    X(BASS_Init)                                                                                             \
    X(BASS_SetDevice)                                                                                        \
    X(BASS_GetDevice)                                                                                        \
    X(BASS_Free)                                                                                             \
    X(BASS_GetDSoundObject)                                                                                  \
    X(BASS_GetInfo)                                                                                          \
    X(BASS_Update)                                                                                           \
    X(BASS_GetCPU)                                                                                           \
    X(BASS_Start)                                                                                            \
    X(BASS_Stop)                                                                                             \
    X(BASS_Pause)                                                                                            \
    X(BASS_SetVolume)                                                                                        \
    X(BASS_GetVolume)                                                                                        \
    X(BASS_Set3DFactors)                                                                                     \
    X(BASS_Get3DFactors)                                                                                     \
    X(BASS_Set3DPosition)                                                                                    \
    X(BASS_Get3DPosition)                                                                                    \
    X(BASS_Apply3D)                                                                                          \
    X(BASS_SetEAXParameters)                                                                                 \
    X(BASS_GetEAXParameters)                                                                                 \
    X(BASS_MusicLoad)                                                                                        \
    X(BASS_MusicFree)                                                                                        \
    X(BASS_MusicGetName)                                                                                     \
    X(BASS_MusicGetLength)                                                                                   \
    X(BASS_MusicSetAttribute)                                                                                \
    X(BASS_MusicGetAttribute)                                                                                \
    X(BASS_SampleLoad)                                                                                       \
    X(BASS_SampleCreate)                                                                                     \
    X(BASS_SampleCreateDone)                                                                                 \
    X(BASS_SampleFree)                                                                                       \
    X(BASS_SampleGetInfo)                                                                                    \
    X(BASS_SampleSetInfo)                                                                                    \
    X(BASS_SampleGetChannel)                                                                                 \
    X(BASS_SampleStop)                                                                                       \
    X(BASS_StreamCreate)                                                                                     \
    X(BASS_StreamCreateFile)                                                                                 \
    X(BASS_StreamCreateURL)                                                                                  \
    X(BASS_StreamCreateFileUser)                                                                             \
    X(BASS_StreamFree)                                                                                       \
    X(BASS_StreamGetLength)                                                                                  \
    X(BASS_StreamGetTags)                                                                                    \
    X(BASS_StreamGetFilePosition)                                                                            \
    X(BASS_RecordGetDeviceDescription)                                                                       \
    X(BASS_RecordInit)                                                                                       \
    X(BASS_RecordSetDevice)                                                                                  \
    X(BASS_RecordGetDevice)                                                                                  \
    X(BASS_RecordFree)                                                                                       \
    X(BASS_RecordGetInfo)                                                                                    \
    X(BASS_RecordGetInputName)                                                                               \
    X(BASS_RecordSetInput)                                                                                   \
    X(BASS_RecordGetInput)                                                                                   \
    X(BASS_RecordStart)                                                                                      \
    X(BASS_ChannelBytes2Seconds)                                                                             \
    X(BASS_ChannelSeconds2Bytes)                                                                             \
    X(BASS_ChannelGetDevice)                                                                                 \
    X(BASS_ChannelIsActive)                                                                                  \
    X(BASS_ChannelGetInfo)                                                                                   \
    X(BASS_ChannelSetFlags)                                                                                  \
    X(BASS_ChannelPreBuf)                                                                                    \
    X(BASS_ChannelPlay)                                                                                      \
    X(BASS_ChannelStop)                                                                                      \
    X(BASS_ChannelPause)                                                                                     \
    X(BASS_ChannelSetAttributes)                                                                             \
    X(BASS_ChannelGetAttributes)                                                                             \
    X(BASS_ChannelSlideAttributes)                                                                           \
    X(BASS_ChannelIsSliding)                                                                                 \
    X(BASS_ChannelSet3DAttributes)                                                                           \
    X(BASS_ChannelGet3DAttributes)                                                                           \
    X(BASS_ChannelSet3DPosition)                                                                             \
    X(BASS_ChannelGet3DPosition)                                                                             \
    X(BASS_ChannelSetPosition)                                                                               \
    X(BASS_ChannelGetPosition)                                                                               \
    X(BASS_ChannelGetLevel)                                                                                  \
    X(BASS_ChannelGetData)                                                                                   \
    X(BASS_ChannelSetSync)                                                                                   \
    X(BASS_ChannelRemoveSync)                                                                                \
    X(BASS_ChannelSetDSP)                                                                                    \
    X(BASS_ChannelRemoveDSP)                                                                                 \
    X(BASS_ChannelSetFX)                                                                                     \
    X(BASS_ChannelRemoveFX)                                                                                  \
    X(BASS_ChannelSetEAXMix)                                                                                 \
    X(BASS_ChannelGetEAXMix)                                                                                 \
    X(BASS_ChannelSetLink)                                                                                   \
    X(BASS_ChannelRemoveLink)                                                                                \
    X(BASS_FXSetParameters)                                                                                  \
    X(BASS_FXGetParameters)
