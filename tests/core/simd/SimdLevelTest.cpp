#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

namespace kolu::simd::simd_level_test
{
TEST (SimdLevel, NamesReadBackAsTheirLevels)
{
    for (auto level : { Level::baseline, Level::avx2, Level::avx512 })
        EXPECT_EQ (levelNamed (nameOf (level)), level) << nameOf (level);
    for (const char* unknown : { "", "AVX2", "sse4", "avx512 " })
        EXPECT_FALSE (levelNamed (unknown).has_value()) << '"' << unknown << '"';
}

TEST (SimdLevel, NeverAboveWhatTheProcessorOffers)
{
    // Printed for runs on emulated processors, which must find their level without KOLU_SIMD.
    std::cout << "supported level " << nameOf (supportedLevel()) << ", active level " << nameOf (activeLevel()) << "\n";
    EXPECT_LE (static_cast<int> (activeLevel()), static_cast<int> (supportedLevel()));
    EXPECT_TRUE (isActive (Level::baseline));
}

// Lowering is for the rest of the process, so this test puts back nothing; raising must never happen.
TEST (SimdLevel, CanBeLoweredButNeverRaised)
{
    const auto before = activeLevel();
    limitLevel (Level::avx512);
    EXPECT_EQ (activeLevel(), before);
    limitLevel (before);
    EXPECT_EQ (activeLevel(), before);
}
// A thread's limit lowers the level there only, nests, and leaves the level as it was once it is gone.
TEST (SimdLevel, AThreadsLimitLowersItThereOnlyAndWhileItLives)
{
    const auto before = activeLevel();
    {
        ThreadLevelLimit baseline (Level::baseline);
        EXPECT_EQ (activeLevel(), Level::baseline);
        {
            ThreadLevelLimit higher (Level::avx512);
            EXPECT_EQ (activeLevel(), Level::baseline) << "a nested limit never raises";
        }
        EXPECT_EQ (activeLevel(), Level::baseline);
        Level elsewhere = Level::baseline;
        std::thread ([&] { elsewhere = activeLevel(); }).join();
        EXPECT_EQ (elsewhere, before);
    }
    EXPECT_EQ (activeLevel(), before);
}
} // namespace kolu::simd::simd_level_test
