// RAR 2.0 audio prediction: the weight adaptation every 32 bytes of a channel.
#include "core/RarAudioPredictor.h"

#include <cstring>

// The weight whose step would have erred least moves one step; error sum 0 (no step)
// wins ties and changes nothing.
void RarAudioPredictor::Adapt(ChannelState& v) {
    int best = 0;
    for (int i = 1; i < 11; ++i)
        if (v.errors[i] < v.errors[best]) best = i;
    std::memset(v.errors, 0, sizeof v.errors);
    if (best == 0) return;
    std::int32_t& weight = v.k[(best - 1) / 2];
    if (best & 1) {
        if (weight >= -16) --weight;
    } else if (weight < 16) {
        ++weight;
    }
}
