// OpenAL Soft output: a streaming source with a few queued blocks, refilled as they
// are played. The source plays its two channels straight to the left and right
// outputs where OpenAL Soft offers that (AL_SOFT_direct_channels).
#include "platform/audio/Output.h"

#include <AL/alext.h>
#include <chrono>
#include <vector>

// Keeps a fixed set of buffers circling through one source. Open queues them all filled with
// silence, starts playback and then the thread; Run takes back each played buffer, has render fill
// a block and queues it again. The thread uses the context Open made current, so Close joins it
// before tearing anything down. A failed Open releases through Close what it had acquired.
bool Output::Open(int outputRate, RenderFunction renderFunction) {
    if (device) return false;
    device = alcOpenDevice(nullptr);
    if (!device) return false;
    const ALCint attributes[] = {ALC_FREQUENCY, outputRate, 0};
    context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        Close();
        return false;
    }
    rate = outputRate;
    render = renderFunction;
    // Clears any older error, so the check below speaks for the two calls in between.
    alGetError();
    alGenSources(1, &source);
    alGenBuffers(kBlocks, buffers);
    if (alGetError() != AL_NO_ERROR) {
        Close();
        return false;
    }
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    const std::vector<std::int16_t> silence(2 * kBlockFrames, 0);
    for (ALuint buffer : buffers)
        Queue(buffer, silence.data());
    alSourcePlay(source);
    quit = false;
    thread = std::thread(&Output::Run, this);
    return true;
}

void Output::Close() {
    if (thread.joinable()) {
        {
            // Set under the mutex so that Run cannot miss the wake between testing quit and
            // starting to wait.
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }
    if (context) {
        alSourceStop(source);
        // OpenAL does not delete buffers still attached to a source, so the queue is let go first.
        alSourcei(source, AL_BUFFER, 0);
        if (source) alDeleteSources(1, &source);
        alDeleteBuffers(kBlocks, buffers);
        source = 0;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) alcCloseDevice(device);
    device = nullptr;
}

void Output::Queue(ALuint buffer, const std::int16_t* block) {
    // OpenAL copies the samples, so Run can reuse one block for every buffer.
    alBufferData(buffer, AL_FORMAT_STEREO16, block, 2 * kBlockFrames * sizeof(std::int16_t), rate);
    alSourceQueueBuffers(source, 1, &buffer);
}

void Output::Run() {
    // A quarter of a block's duration: at 44100, 1024 frames last about 23219 microseconds, so the
    // queue is checked about every 5804.
    const auto period = std::chrono::microseconds(1000000LL * kBlockFrames / rate / 4);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
        // Rendering runs unlocked so that Close can set quit meanwhile; its join then waits for
        // this round to end.
        lock.unlock();
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            render(block.data(), kBlockFrames);
            Queue(buffer, block.data());
        }
        ALint state = AL_PLAYING;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source); // it ran dry: go on at once
        lock.lock();
        wake.wait_for(lock, period, [this] { return quit; });
    }
}
