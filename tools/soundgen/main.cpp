// soundgen <folder>: writes the saver's music, ambient loops and effects as Ogg Vorbis
// files into folder. Everything comes from code and fixed seeds, so each build writes
// the same sounds.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/soundgen/OggEncoder.h"
#include "tools/soundgen/Sounds.h"

namespace {

// Blends or interleaves the sound, encodes it whole in memory and writes it in one go. The result
// is true only when the encoder gave data, every byte was accepted and the file closed without
// error.
bool Write(const std::string& path, const Stereo& sound, int channels, float quality) {
    std::vector<float> interleaved(sound.Frames() * channels);
    for (std::size_t i = 0; i < sound.Frames(); ++i) {
        if (channels == 1) {
            // Halving the sum keeps two full-scale channels within full scale: 1.0 and 1.0 give
            // 1.0, not 2.0.
            interleaved[i] = 0.5f * (sound.left[i] + sound.right[i]);
        } else {
            interleaved[2 * i] = sound.left[i];
            interleaved[2 * i + 1] = sound.right[i];
        }
    }
    const std::vector<std::uint8_t> ogg =
        EncodeOggVorbis(interleaved.data(), static_cast<long>(sound.Frames()), channels, kRate, quality);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The order matters: fwrite is reached only with an open file and a non-empty encoding.
    const bool ok = file && !ogg.empty() && std::fwrite(ogg.data(), 1, ogg.size(), file) == ogg.size();
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    if (file && std::fclose(file) != 0) return false;
    if (!ok) std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Output {
        const char* name;
        Stereo (*make)();
        int channels;
        float quality;
    };
    const Output outputs[] = {
        {"music468.ogg", ComposeMusic, 2, 0.4f},    {"ambient485.ogg", StreamWater, 2, 0.3f},
        {"ambient483.ogg", WindInLeaves, 2, 0.3f},  {"ambient482.ogg", Birdsong, 2, 0.3f},
        {"effect475.ogg", ThrushPhrase, 1, 0.4f},   {"effect476.ogg", WoodPigeonCoo, 1, 0.4f},
        {"effect477.ogg", WoodpeckerDrum, 1, 0.4f}, {"effect478.ogg", TitCall, 1, 0.4f},
        {"effect479.ogg", OwlHoot, 1, 0.4f},
    };
    // The sounds are independent: each is made on its own thread.
    bool ok[sizeof outputs / sizeof outputs[0]] = {};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes only its own element of ok, so no lock is needed.
    for (std::size_t i = 0; i < std::size(outputs); ++i)
        threads.emplace_back([&, i] {
            const Output& o = outputs[i];
            ok[i] = Write(folder + "/" + o.name, o.make(), o.channels, o.quality);
        });
    // The threads refer to locals of main, and ok may be read only once they have finished.
    // Destroying a thread that was not joined would end the program.
    for (std::thread& t : threads)
        t.join();
    // One failed sound fails the run, though the others have still been written.
    for (bool written : ok)
        if (!written) return 1;
    return 0;
}
