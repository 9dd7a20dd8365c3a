/*
 * Checks crt::rand against the Microsoft C runtime's sequence for seed 1, and that a seed repeats
 * its numbers.
 */
#include <gtest/gtest.h>

#include "platform/win32/Random.h"

TEST(Random, KnownSequenceAndRange) {
    crt::srand(1);
    const int first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int expected : first)
        EXPECT_EQ(crt::rand(), expected);

    crt::srand(12345);
    const int again = crt::rand();
    crt::srand(12345);
    EXPECT_EQ(crt::rand(), again);

    // The 200000 draws are about six for each of the 32768 results, and the fixed seed makes the
    // outcome the same on each run.
    int lowest = crt::kRandMax, highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = crt::rand();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}
