// The C runtime generator the system's random draws assume: rand() in 0..32767 from
// the classic linear congruential generator (s = s * 214013 + 2531011), so scaled
// draws (rand() / 32767) and seeded runs behave as intended. glibc's rand() has a
// range of 2^31 - 1, so the system calls crt::rand, never ::rand.
#pragma once

namespace crt {

constexpr int kRandMax = 32767;

void srand(unsigned int seed);
int rand();

} // namespace crt
