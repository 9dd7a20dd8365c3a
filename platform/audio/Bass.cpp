// The working entry points of the audio library: output, master and global volumes,
// samples and streams from Ogg Vorbis, channels, syncs and 3-D values. One lock guards
// the state; the output thread takes it to mix each block. Handles are never reused.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/Bass.h"
#include "platform/audio/Channel.h"
#include "platform/audio/LastError.h"
#include "platform/audio/OggDecoder.h"
#include "platform/audio/Output.h"

namespace {

// A decoded sample may hold at most this many float values (256 MiB).
constexpr std::size_t kMaxSampleValues = std::size_t(64) << 20;

// One value per thread, so a failure on one thread does not disturb what another reads through
// BASS_ErrorGetCode. Sync procedures run in Render's thread and see that thread's value.
thread_local int lastError = BASS_OK;

// Records the code and hands the result back, so an entry point can fail in one return statement.
// T comes from the second argument, which is why callers write HSAMPLE(0) rather than a bare 0.
template <class T> T Fail(int code, T result) {
    lastError = code;
    return result;
}

// Success also writes the code, so an earlier failure is not reported after a later call that
// worked.
template <class T> T Succeed(T result) {
    lastError = BASS_OK;
    return result;
}

// A decoded sound and the channels playing it. The samples are decoded once and shared read-only;
// each channel keeps its own position and settings.
struct Sample {
    std::shared_ptr<const PcmSound> pcm;
    // The whole word is kept, but the code here reads just the BASS_SAMPLE_LOOP bit, as the
    // starting loop state of new channels.
    DWORD flags = 0;
    // Upper limit for channels.size(); BASS_SampleLoad admits 1 to 65535, so the list has a front
    // to recycle when it is full.
    DWORD max = 1;
    // Each handle here is also a key in Library::channels. The two must change together, because
    // BASS_SampleStop and BASS_ChannelSetFlags index that map with [], which would create an
    // absent entry.
    std::vector<HCHANNEL> channels; // oldest first
};

// A callback bound to a channel handle. It is a plain value, so Render can copy it out and call it
// after releasing the lock.
struct Sync {
    HSYNC handle;
    DWORD channel;
    SYNCPROC* proc;
    DWORD user;
};

// The state behind every entry point here. The mutex covers all of it except the closing of
// output, which has to happen with the lock released.
struct Library {
    std::mutex mutex;
    // Set while the output is open. The loaders test it twice, before and after decoding.
    bool initialised = false;
    // Separate from initialised: when false the output stays open but Render delivers silence.
    bool started = false;
    int rate = 44100;
    DWORD masterVolume = 100;
    // The two per-kind volumes, in percent like the master. BASS_Init resets the master volume but
    // leaves these, so values set before it still hold.
    DWORD sampleVolume = 100;
    DWORD streamVolume = 100;
    float distanceFactor = 1.0f, rolloffFactor = 1.0f, dopplerFactor = 1.0f;
    std::map<HSAMPLE, Sample> samples;
    // Map nodes do not move when others are inserted or erased, so a Channel pointer or reference
    // stays good until its own entry is erased, provided the lock is held.
    std::map<DWORD, Channel> channels; // sample channels and streams
    std::vector<Sync> syncs;
    // Scratch for one block of interleaved left and right values; a member so that its storage is
    // reused from block to block.
    std::vector<float> mix;
    Output output;
};

// Made on first use and destroyed only when the library is unloaded or the process has
// run its exit handlers, so a caller may still free the library from its own handler.
std::once_flag libraryMade;
Library* library = nullptr;

Library& Lib() {
    std::call_once(libraryMade, [] { library = new Library; });
    return *library;
}

// The output thread never outlives the library, freed or not.
__attribute__((destructor)) void DestroyAtUnload() {
    // Nothing to do if no entry point was ever called, as the library is made on demand.
    if (!library) return;
    // Closed before the delete because Render reaches the library through Lib() and may be using
    // it until the thread has been joined.
    library->output.Close();
    delete library;
    library = nullptr;
}

std::atomic<DWORD> nextHandle{1};

// Samples, channels, streams and syncs draw from this one counter, so a number names one kind of
// object. Zero is skipped since the entry points return it for failure.
DWORD NewHandle() {
    DWORD handle = nextHandle++;
    return handle ? handle : nextHandle++;
}

// Limits before scaling, so loud mixes flatten at the peaks instead of wrapping round. For example
// 1.5 gives 32767, -1.0 gives -32767 and 0.5 gives 16383, the fraction being cut off.
int Clamp16(float v) {
    return static_cast<int>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// Left and right gain of a channel: its volume, the global volume of its kind, the
// master volume and a pan that fades the far side out.
void ChannelGain(const Library& lib, const Channel& ch, float gain[2]) {
    const float global = static_cast<float>(ch.IsStream() ? lib.streamVolume : lib.sampleVolume);
    // All three volumes are percentages and multiply: channel 50, global 80 and master 100 give
    // 0.4.
    const float level = ch.volume / 100.0f * global / 100.0f * lib.masterVolume / 100.0f;
    // Panning only lowers the opposite side. At level 0.4 a pan of 25 gives 0.3 on the left and
    // 0.4 on the right; pan 0 leaves both at full level.
    gain[0] = level * (ch.pan > 0 ? (100 - ch.pan) / 100.0f : 1.0f);
    gain[1] = level * (ch.pan < 0 ? (100 + ch.pan) / 100.0f : 1.0f);
}

// The callback given to Output::Open. It writes 2 * frames values, left and right in turn, whether
// or not anything is playing.
void Render(std::int16_t* out, int frames) {
    Library& lib = Lib();
    // Holds copies, so a procedure that frees its channel, and with it the entries in lib.syncs,
    // does not disturb the loop at the end.
    std::vector<Sync> fired;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        // Zeroed for each block, so the channels add onto silence and a stopped library still
        // yields a valid block.
        lib.mix.assign(static_cast<std::size_t>(2 * frames), 0.0f);
        if (lib.started) {
            for (auto& [handle, channel] : lib.channels) {
                float gain[2];
                ChannelGain(lib, channel, gain);
                // The count of times the channel reached its end in this block; each matching sync
                // is queued once per end, so 2 ends call it twice.
                const int ends = MixChannel(channel, gain, lib.mix.data(), frames, lib.rate);
                for (int i = 0; i < ends; ++i)
                    for (const Sync& sync : lib.syncs)
                        if (sync.channel == handle) fired.push_back(sync);
            }
        }
        for (int i = 0; i < 2 * frames; ++i)
            out[i] = static_cast<std::int16_t>(Clamp16(lib.mix[i]));
    }
    // Outside the lock, so that a sync procedure may call the library.
    for (const Sync& sync : fired)
        sync.proc(sync.handle, sync.channel, 0, sync.user);
}

// The bytes of a file, from offset, length bytes (0: to its end).
bool ReadFileBytes(const char* path, DWORD offset, DWORD length, std::vector<std::uint8_t>& bytes) {
    // A null path is treated like a file that cannot be opened.
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // An offset equal to the size is accepted and yields no bytes; one beyond it fails, which also
    // keeps the subtraction below from going negative.
    ok = size >= 0 && offset <= static_cast<unsigned long>(size);
    // A length past the end is cut to what remains: for a 1000-byte file and offset 200, both
    // length 0 and length 900 give 800 bytes.
    const std::size_t count =
        ok ? (length ? std::min<std::size_t>(length, size - offset) : size - offset) : 0;
    if (ok) ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    if (ok) {
        bytes.resize(count);
        ok = std::fread(bytes.data(), 1, count, file) == count;
    }
    // Reached on failure as well as success, since each step above only clears ok instead of
    // returning.
    std::fclose(file);
    return ok;
}

// The Ogg bytes a load names: memory as given, or a file's content read into owned.
// Returns a BASS error code.
int SourceBytes(BOOL memory, const void* file, DWORD offset, DWORD length, std::vector<std::uint8_t>& owned,
                const std::uint8_t*& data, std::size_t& size) {
    // Memory needs an explicit length, because unlike a file it has no end to read up to.
    if (memory) {
        if (!file || length == 0) return BASS_ERROR_ILLPARAM;
        // Points into the caller's memory without copying; owned stays empty in this case.
        data = static_cast<const std::uint8_t*>(file) + offset;
        size = length;
    } else {
        // A bad offset or a short read is reported with the same code as a file that will not
        // open.
        if (!ReadFileBytes(static_cast<const char*>(file), offset, length, owned)) return BASS_ERROR_FILEOPEN;
        data = owned.data();
        size = owned.size();
    }
    // Both kinds of source pass this test before a decoder is opened on them.
    return IsCompleteOggStream(data, size) ? BASS_OK : BASS_ERROR_FILEFORM;
}

// Decodes a stream into pcm, growing it a chunk at a time because the final length is not asked
// for in advance. Returns a BASS error code; on an error pcm may hold part of the sound and the
// caller drops it.
int DecodeWhole(const std::uint8_t* data, std::size_t size, PcmSound& pcm) {
    OggDecoder decoder;
    if (!decoder.Open(data, size)) return BASS_ERROR_FILEFORM;
    pcm.channels = decoder.Channels();
    pcm.rate = decoder.Rate();
    constexpr long kChunk = 8192;
    for (;;) {
        const std::size_t old = pcm.data.size();
        // Tested for a full chunk before growing. In stereo a chunk is 8192 * 2 = 16384 values,
        // and the last read, which returns 0, needs that room too, so a sound must end at least
        // one chunk below the limit.
        if (old + kChunk * pcm.channels > kMaxSampleValues) return BASS_ERROR_MEM;
        pcm.data.resize(old + kChunk * pcm.channels);
        const long got = decoder.Read(pcm.data.data() + old, kChunk);
        if (got < 0) return BASS_ERROR_FILEFORM;
        // Trims the chunk to the frames actually delivered, so that the next read continues
        // without a gap.
        pcm.data.resize(old + static_cast<std::size_t>(got) * pcm.channels);
        if (got == 0) break;
    }
    // A stream that opens but yields no frames counts as a format error, so no stored sample is
    // empty.
    return pcm.data.empty() ? BASS_ERROR_FILEFORM : BASS_OK;
}

// An early test for the loaders, so that they do not decode for nothing. The answer can be out of
// date once the lock is released, hence their second test.
bool IsInitialised() {
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().initialised;
}

// The caller must hold the lock, and keep it for as long as it uses the pointer.
Channel* FindChannel(Library& lib, DWORD handle) {
    auto it = lib.channels.find(handle);
    return it == lib.channels.end() ? nullptr : &it->second;
}

// Drops the channel together with its syncs. It does not touch Sample::channels, so a caller
// removing a sample's channel must also drop the handle there, or the whole sample. The lock must
// be held.
void RemoveChannel(Library& lib, DWORD handle) {
    lib.channels.erase(handle);
    std::erase_if(lib.syncs, [handle](const Sync& s) { return s.channel == handle; });
}

// Tells BASS_ChannelPlay whether to start over. A decoded sound has a known length; a stream is at
// its end only once decoding has finished and the position has passed what was decoded.
bool AtEnd(const Channel& ch) {
    if (ch.pcm) return ch.position >= static_cast<double>(ch.pcm->Frames());
    return ch.stream->finished && ch.position >= static_cast<double>(ch.stream->End());
}

} // namespace

// Lets code outside this source file set the calling thread's code, which is otherwise private
// here.
void SetBassError(int code) {
    lastError = code;
}

extern "C" {

// Needs no earlier BASS_Init. The new volume is heard from the next block, since Render reads it
// afresh each time.
BOOL BASS_SetConfig(DWORD option, DWORD value) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (option != BASS_CONFIG_GVOL_SAMPLE && option != BASS_CONFIG_GVOL_STREAM)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    if (value > 100) return Fail(BASS_ERROR_ILLPARAM, FALSE);
    (option == BASS_CONFIG_GVOL_SAMPLE ? lib.sampleVolume : lib.streamVolume) = value;
    return Succeed(TRUE);
}

int BASS_ErrorGetCode() {
    return lastError;
}

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const GUID*) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (lib.initialised) return Fail(BASS_ERROR_ALREADY, FALSE);
    if (device != -1 && device != 1) return Fail(BASS_ERROR_DEVICE, FALSE);
    if (freq < 8000 || freq > 192000) return Fail(BASS_ERROR_ILLPARAM, FALSE);
    lib.rate = static_cast<int>(freq);
    // On failure initialised stays false, so BASS_Init can be called again.
    if (!lib.output.Open(lib.rate, Render)) return Fail(BASS_ERROR_DRIVER, FALSE);
    lib.initialised = true;
    lib.started = true;
    lib.masterVolume = 100;
    return Succeed(TRUE);
}

// Closes in three steps: mark the library as down under the lock, join the output thread without
// it, then clear the state. Holding the lock throughout would deadlock with a Render waiting for
// it.
BOOL BASS_Free() {
    Library& lib = Lib();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised) return Fail(BASS_ERROR_INIT, FALSE);
        // Cleared first, so a load still decoding on another thread fails its second test instead
        // of adding a handle.
        lib.initialised = false;
        lib.started = false;
    }
    lib.output.Close(); // joins the output thread, which takes the lock to mix
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.channels.clear();
    lib.samples.clear();
    lib.syncs.clear();
    return Succeed(TRUE);
}

BOOL BASS_Start() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, FALSE);
    lib.started = true;
    return Succeed(TRUE);
}

BOOL BASS_Stop() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, FALSE);
    // Channels are stopped as well, so a later BASS_Start does not resume them; their positions
    // are left as they are.
    lib.started = false;
    for (auto& entry : lib.channels)
        entry.second.state = BASS_ACTIVE_STOPPED;
    return Succeed(TRUE);
}

BOOL BASS_SetVolume(DWORD volume) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, FALSE);
    if (volume > 100) return Fail(BASS_ERROR_ILLPARAM, FALSE);
    lib.masterVolume = volume;
    return Succeed(TRUE);
}

DWORD BASS_GetVolume() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Zero is a valid volume, so failure is reported as the largest DWORD.
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, static_cast<DWORD>(-1));
    return Succeed(lib.masterVolume);
}

BOOL BASS_Set3DFactors(float distance, float rolloff, float doppler) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, FALSE);
    // A negative factor leaves the current one.
    if (distance >= 0.0f) lib.distanceFactor = distance;
    if (rolloff >= 0.0f) lib.rolloffFactor = rolloff;
    if (doppler >= 0.0f) lib.dopplerFactor = doppler;
    return Succeed(TRUE);
}

void BASS_Apply3D() {
    // Positions and factors are kept as given; the mix is not spatialised.
    lastError = BASS_OK;
}

HSAMPLE BASS_SampleLoad(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags) {
    if (!IsInitialised()) return Fail(BASS_ERROR_INIT, HSAMPLE(0));
    if (max < 1 || max > 65535) return Fail(BASS_ERROR_ILLPARAM, HSAMPLE(0));
    std::vector<std::uint8_t> owned;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (int error = SourceBytes(memory, file, offset, length, owned, data, size))
        return Fail(error, HSAMPLE(0));
    // Decoded before taking the lock, since Render needs it for each block and would stall for as
    // long as a long sound takes.
    auto pcm = std::make_shared<PcmSound>();
    if (int error = DecodeWhole(data, size, *pcm)) return Fail(error, HSAMPLE(0));

    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // BASS_Free may have run during decoding.
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, HSAMPLE(0));
    const HSAMPLE handle = NewHandle();
    lib.samples[handle] = Sample{std::move(pcm), flags, max, {}};
    return Succeed(handle);
}

void BASS_SampleFree(HSAMPLE handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto it = lib.samples.find(handle);
    if (it == lib.samples.end()) return void(Fail(BASS_ERROR_HANDLE, 0));
    // The channels go before the sample, as the list of their handles is stored in it.
    for (HCHANNEL channel : it->second.channels)
        RemoveChannel(lib, channel);
    lib.samples.erase(it);
    lastError = BASS_OK;
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlyNew) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto it = lib.samples.find(handle);
    if (it == lib.samples.end()) return Fail(BASS_ERROR_HANDLE, HCHANNEL(0));
    Sample& sample = it->second;
    // The channel limit is reached: either refuse, or recycle the channel handed out longest ago,
    // even if it is still playing. Its old handle then no longer works.
    if (sample.channels.size() >= sample.max) {
        if (onlyNew) return Fail(BASS_ERROR_NOCHAN, HCHANNEL(0));
        RemoveChannel(lib, sample.channels.front()); // the oldest makes way
        sample.channels.erase(sample.channels.begin());
    }
    const HCHANNEL channel = NewHandle();
    Channel& ch = lib.channels[channel];
    ch.sample = handle;
    // Shares ownership of the decoded sound, so a new channel costs no copy.
    ch.pcm = sample.pcm;
    ch.loop = sample.flags & BASS_SAMPLE_LOOP;
    ch.freq = sample.pcm->rate;
    sample.channels.push_back(channel);
    return Succeed(channel);
}

BOOL BASS_SampleStop(HSAMPLE handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto it = lib.samples.find(handle);
    if (it == lib.samples.end()) return Fail(BASS_ERROR_HANDLE, FALSE);
    for (HCHANNEL channel : it->second.channels)
        lib.channels[channel].state = BASS_ACTIVE_STOPPED;
    return Succeed(TRUE);
}

HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD flags) {
    if (!IsInitialised()) return Fail(BASS_ERROR_INIT, HSTREAM(0));
    auto stream = std::make_unique<StreamBuffer>();
    // The stream keeps any file bytes in its own buffer, so they live as long as the decoder
    // reading them.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (int error = SourceBytes(memory, file, offset, length, stream->owned, data, size))
        return Fail(error, HSTREAM(0));
    stream->decoder = std::make_unique<OggDecoder>();
    if (!stream->decoder->Open(data, size)) return Fail(BASS_ERROR_FILEFORM, HSTREAM(0));

    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(BASS_ERROR_INIT, HSTREAM(0));
    const HSTREAM handle = NewHandle();
    Channel& ch = lib.channels[handle];
    ch.freq = stream->decoder->Rate();
    ch.loop = flags & BASS_SAMPLE_LOOP;
    // Moved last, because the rate above is still read through stream.
    ch.stream = std::move(stream);
    return Succeed(handle);
}

void BASS_StreamFree(HSTREAM handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    // Sample channels share the map with streams and are refused here, which keeps
    // Sample::channels in step with it.
    if (!ch || !ch->IsStream()) return void(Fail(BASS_ERROR_HANDLE, 0));
    RemoveChannel(lib, handle);
    lastError = BASS_OK;
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    return Succeed(ch->state);
}

BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const bool loop = flags & BASS_SAMPLE_LOOP;
    // Flags given to a sample go to the sample and to every channel of it, so that a
    // sound started a moment ago loops as asked.
    if (auto it = lib.samples.find(handle); it != lib.samples.end()) {
        // Replaces the loop bit alone; channels made later start from this value.
        it->second.flags = (it->second.flags & ~BASS_SAMPLE_LOOP) | (flags & BASS_SAMPLE_LOOP);
        for (HCHANNEL channel : it->second.channels)
            lib.channels[channel].loop = loop;
        return Succeed(TRUE);
    }
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    ch->loop = loop;
    return Succeed(TRUE);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    // A paused or stopped channel goes on from its position; one that has run out goes back to the
    // start, since otherwise it would end again at once.
    if (restart || AtEnd(*ch)) ch->Restart();
    ch->state = BASS_ACTIVE_PLAYING;
    return Succeed(TRUE);
}

BOOL BASS_ChannelStop(DWORD handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    ch->state = BASS_ACTIVE_STOPPED;
    return Succeed(TRUE);
}

BOOL BASS_ChannelPause(DWORD handle) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    // Pausing a stopped or already paused channel is an error and leaves its state alone.
    if (ch->state != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_NOPLAY, FALSE);
    ch->state = BASS_ACTIVE_PAUSED;
    return Succeed(TRUE);
}

BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    // -1 (frequency, volume) and -101 (pan) leave the current value; 0 is the source rate.
    const bool freqOk = freq == -1 || freq == 0 || (freq >= 100 && freq <= 100000);
    // Everything is checked before anything is written, so a rejected call changes no attribute.
    if (!freqOk || volume < -1 || volume > 100 || pan < -101 || pan > 100)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    if (freq != -1) ch->freq = freq == 0 ? ch->SourceRate() : freq;
    if (volume != -1) ch->volume = volume;
    if (pan != -101) ch->pan = pan;
    return Succeed(TRUE);
}

BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float minDistance, float maxDistance,
                                 int insideAngle, int outsideAngle, int outsideVolume) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    // Negative values leave the current ones.
    if (mode >= 0) ch->mode3d = mode;
    if (minDistance >= 0.0f) ch->minDistance = minDistance;
    if (maxDistance >= 0.0f) ch->maxDistance = maxDistance;
    // Oversized values are capped rather than refused: an angle of 400 is stored as 360.
    if (insideAngle >= 0) ch->insideAngle = std::min(insideAngle, 360);
    if (outsideAngle >= 0) ch->outsideAngle = std::min(outsideAngle, 360);
    if (outsideVolume >= 0) ch->outsideVolume = std::min(outsideVolume, 100);
    return Succeed(TRUE);
}

BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* position, const BASS_3DVECTOR* orientation,
                               const BASS_3DVECTOR* velocity) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Channel* ch = FindChannel(lib, handle);
    if (!ch) return Fail(BASS_ERROR_HANDLE, FALSE);
    // A null pointer leaves that vector as it was.
    if (position) ch->position3d = *position;
    if (orientation) ch->orientation3d = *orientation;
    if (velocity) ch->velocity3d = *velocity;
    return Succeed(TRUE);
}

// Registers a procedure for the channel's end. The position argument is ignored, and the sync
// lives until its channel is removed or the library is freed.
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, DWORD user) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!FindChannel(lib, handle)) return Fail(BASS_ERROR_HANDLE, HSYNC(0));
    if (type != BASS_SYNC_END) return Fail(BASS_ERROR_ILLTYPE, HSYNC(0));
    if (!proc) return Fail(BASS_ERROR_ILLPARAM, HSYNC(0));
    const HSYNC sync = NewHandle();
    lib.syncs.push_back(Sync{sync, handle, proc, user});
    return Succeed(sync);
}

} // extern "C"
