// The audio library's output: one OpenAL Soft source fed with stereo 16-bit blocks by
// a thread of its own, which asks a render function for each block. OpenAL Soft picks
// the system's device (PulseAudio, PipeWire, ALSA) or, as configured, its null or
// wave-file writer.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Output {
public:
    // Fills frames stereo frames of 16-bit samples.
    using RenderFunction = void (*)(std::int16_t* out, int frames);

    Output() = default;
    ~Output() { Close(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens the default device at rate and starts feeding it, from silence; render is
    // called on the output's thread only. False when no device opens.
    bool Open(int rate, RenderFunction render);
    // Stops the thread and releases the device; harmless when not open.
    void Close();
    bool IsOpen() const { return device != nullptr; }

    static constexpr int kBlockFrames = 1024;
    static constexpr int kBlocks = 8; // about 0.19 s queued: room for a busy machine

private:
    void Run();
    void Queue(ALuint buffer, const std::int16_t* block);

    RenderFunction render = nullptr;
    int rate = 44100;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kBlocks] = {};
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
};
