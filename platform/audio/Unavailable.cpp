// Entry points that nothing here needs (recording, music modules, URL and user streams,
// EAX, effects, DSP, queries): each fails with BASS_ERROR_NOTAVAIL.
#include "platform/audio/Bass.h"
#include "platform/audio/LastError.h"

namespace {

// Records the error and hands back the failure value its caller chose, so each entry point below
// is a single call that differs in that value alone. The value follows the return type: FALSE, a
// zero handle, a null pointer, or -1 in the type's own form. Parameters are unnamed and unread, so
// a bad handle or a null pointer gives the same error as a good one, and output structures keep
// what the caller had in them.
template <class T> T NotAvailable(T result) {
    SetBassError(BASS_ERROR_NOTAVAIL);
    return result;
}

// Converting -1 to an unsigned type gives its largest value, with every bit set. Callers have to
// compare against that, not test for a negative number.
constexpr DWORD kNoValue = static_cast<DWORD>(-1);
constexpr QWORD kNoPosition = static_cast<QWORD>(-1);

} // namespace

extern "C" {

DWORD BASS_GetConfig(DWORD) {
    return NotAvailable(kNoValue);
}
DWORD BASS_GetVersion() {
    // Zero here, not kNoValue. The cast makes the template return a DWORD, where a bare 0 would
    // make it an int.
    return NotAvailable(DWORD(0));
}
const char* BASS_GetDeviceDescription(DWORD) {
    // The type is spelled out because a bare nullptr would make the template's type std::nullptr_t
    // instead of the pointer type.
    return NotAvailable<const char*>(nullptr);
}
BOOL BASS_SetDevice(DWORD) {
    return NotAvailable(FALSE);
}
DWORD BASS_GetDevice() {
    return NotAvailable(kNoValue);
}
void* BASS_GetDSoundObject(DWORD) {
    return NotAvailable<void*>(nullptr);
}
// The structure is not filled in, so its fields mean nothing unless the caller checks the result
// first.
BOOL BASS_GetInfo(BASS_INFO*) {
    return NotAvailable(FALSE);
}
BOOL BASS_Update() {
    return NotAvailable(FALSE);
}
float BASS_GetCPU() {
    // A float result has room for a real negative, so -1.0f marks the failure without the unsigned
    // wrap of kNoValue.
    return NotAvailable(-1.0f);
}
BOOL BASS_Pause() {
    return NotAvailable(FALSE);
}
BOOL BASS_Get3DFactors(float*, float*, float*) {
    return NotAvailable(FALSE);
}
BOOL BASS_Set3DPosition(const BASS_3DVECTOR*, const BASS_3DVECTOR*, const BASS_3DVECTOR*,
                        const BASS_3DVECTOR*) {
    return NotAvailable(FALSE);
}
// None of the four vectors is written; a caller that passes uninitialised ones still has them
// uninitialised afterwards.
BOOL BASS_Get3DPosition(BASS_3DVECTOR*, BASS_3DVECTOR*, BASS_3DVECTOR*, BASS_3DVECTOR*) {
    return NotAvailable(FALSE);
}
BOOL BASS_SetEAXParameters(int, float, float, float) {
    return NotAvailable(FALSE);
}
BOOL BASS_GetEAXParameters(DWORD*, float*, float*, float*) {
    return NotAvailable(FALSE);
}
HMUSIC BASS_MusicLoad(BOOL, const void*, DWORD, DWORD, DWORD, DWORD) {
    return NotAvailable(HMUSIC(0));
}
void BASS_MusicFree(HMUSIC) {
    // Nothing can be returned, so the 0 is a dummy argument that is dropped and the error code is
    // the sole sign of failure.
    NotAvailable(0);
}
const char* BASS_MusicGetName(HMUSIC) {
    return NotAvailable<const char*>(nullptr);
}
DWORD BASS_MusicGetLength(HMUSIC, BOOL) {
    return NotAvailable(kNoValue);
}
BOOL BASS_MusicSetAttribute(HMUSIC, DWORD, DWORD) {
    return NotAvailable(FALSE);
}
DWORD BASS_MusicGetAttribute(HMUSIC, DWORD) {
    return NotAvailable(kNoValue);
}
// A null pointer means there is no buffer to write samples into, so a caller must stop here and
// not go on to BASS_SampleCreateDone.
void* BASS_SampleCreate(DWORD, DWORD, DWORD, DWORD) {
    return NotAvailable<void*>(nullptr);
}
HSAMPLE BASS_SampleCreateDone() {
    return NotAvailable(HSAMPLE(0));
}
BOOL BASS_SampleGetInfo(HSAMPLE, BASS_SAMPLE*) {
    return NotAvailable(FALSE);
}
BOOL BASS_SampleSetInfo(HSAMPLE, const BASS_SAMPLE*) {
    return NotAvailable(FALSE);
}
// The callback is dropped without being stored or called, so a caller must not wait for it to
// deliver data. The zero handle tells that no stream exists.
HSTREAM BASS_StreamCreate(DWORD, DWORD, DWORD, STREAMPROC*, DWORD) {
    return NotAvailable(HSTREAM(0));
}
HSTREAM BASS_StreamCreateURL(const char*, DWORD, DWORD, DOWNLOADPROC*, DWORD) {
    return NotAvailable(HSTREAM(0));
}
HSTREAM BASS_StreamCreateFileUser(BOOL, DWORD, STREAMFILEPROC*, DWORD) {
    return NotAvailable(HSTREAM(0));
}
QWORD BASS_StreamGetLength(HSTREAM) {
    // A QWORD result needs its own constant: kNoValue widened to 64 bits would be
    // 0x00000000FFFFFFFF, which is not equal to kNoPosition.
    return NotAvailable(kNoPosition);
}
const char* BASS_StreamGetTags(HSTREAM, DWORD) {
    return NotAvailable<const char*>(nullptr);
}
DWORD BASS_StreamGetFilePosition(HSTREAM, DWORD) {
    return NotAvailable(kNoValue);
}
const char* BASS_RecordGetDeviceDescription(DWORD) {
    return NotAvailable<const char*>(nullptr);
}
BOOL BASS_RecordInit(int) {
    return NotAvailable(FALSE);
}
BOOL BASS_RecordSetDevice(DWORD) {
    return NotAvailable(FALSE);
}
DWORD BASS_RecordGetDevice() {
    return NotAvailable(kNoValue);
}
BOOL BASS_RecordFree() {
    return NotAvailable(FALSE);
}
BOOL BASS_RecordGetInfo(BASS_RECORDINFO*) {
    return NotAvailable(FALSE);
}
const char* BASS_RecordGetInputName(int) {
    return NotAvailable<const char*>(nullptr);
}
BOOL BASS_RecordSetInput(int, DWORD) {
    return NotAvailable(FALSE);
}
DWORD BASS_RecordGetInput(int) {
    return NotAvailable(kNoValue);
}
// As with the user streams, the callback is not kept, and the zero handle means that no recording
// has started.
HRECORD BASS_RecordStart(DWORD, DWORD, DWORD, RECORDPROC*, DWORD) {
    return NotAvailable(HRECORD(0));
}
float BASS_ChannelBytes2Seconds(DWORD, QWORD) {
    return NotAvailable(-1.0f);
}
QWORD BASS_ChannelSeconds2Bytes(DWORD, float) {
    return NotAvailable(kNoPosition);
}
DWORD BASS_ChannelGetDevice(DWORD) {
    return NotAvailable(kNoValue);
}
BOOL BASS_ChannelGetInfo(DWORD, BASS_CHANNELINFO*) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelPreBuf(DWORD) {
    return NotAvailable(FALSE);
}
// The three outputs stay as they were, so a caller that reads them after FALSE sees its own old
// values.
BOOL BASS_ChannelGetAttributes(DWORD, DWORD*, DWORD*, int*) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelSlideAttributes(DWORD, int, int, int, DWORD) {
    return NotAvailable(FALSE);
}
DWORD BASS_ChannelIsSliding(DWORD) {
    // Zero also reads as "not sliding", so a loop that waits for a slide to end leaves at once;
    // just the error code tells the two apart.
    return NotAvailable(DWORD(0));
}
BOOL BASS_ChannelGet3DAttributes(DWORD, DWORD*, float*, float*, DWORD*, DWORD*, DWORD*) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelGet3DPosition(DWORD, BASS_3DVECTOR*, BASS_3DVECTOR*, BASS_3DVECTOR*) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelSetPosition(DWORD, QWORD) {
    return NotAvailable(FALSE);
}
QWORD BASS_ChannelGetPosition(DWORD) {
    // Failure is the largest QWORD, so code that compares positions without checking for it would
    // take the channel to be far past its end.
    return NotAvailable(kNoPosition);
}
DWORD BASS_ChannelGetLevel(DWORD) {
    return NotAvailable(kNoValue);
}
DWORD BASS_ChannelGetData(DWORD, void*, DWORD) {
    return NotAvailable(kNoValue);
}
BOOL BASS_ChannelRemoveSync(DWORD, HSYNC) {
    return NotAvailable(FALSE);
}
HDSP BASS_ChannelSetDSP(DWORD, DSPPROC*, DWORD) {
    // The DSP callback is not attached and will not run. The zero handle has nothing to remove
    // later, and BASS_ChannelRemoveDSP fails for whatever it is given.
    return NotAvailable(HDSP(0));
}
BOOL BASS_ChannelRemoveDSP(DWORD, HDSP) {
    return NotAvailable(FALSE);
}
HFX BASS_ChannelSetFX(DWORD, DWORD) {
    return NotAvailable(HFX(0));
}
BOOL BASS_ChannelRemoveFX(DWORD, HFX) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelSetEAXMix(DWORD, float) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelGetEAXMix(DWORD, float*) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelSetLink(DWORD, DWORD) {
    return NotAvailable(FALSE);
}
BOOL BASS_ChannelRemoveLink(DWORD, DWORD) {
    return NotAvailable(FALSE);
}
// The parameter block is not read, which is why its untyped pointer needs no check of its kind or
// size.
BOOL BASS_FXSetParameters(HFX, const void*) {
    return NotAvailable(FALSE);
}
BOOL BASS_FXGetParameters(HFX, void*) {
    return NotAvailable(FALSE);
}
}
