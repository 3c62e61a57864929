/*
 * Checks chooseOversamplingFactor against a table of sample rates, calling it once with the second
 * argument true and once false, and comparing each result with the factor listed for that rate.
 */
#include "resampling/OversamplingFactor.h"

#include <gtest/gtest.h>

#include <string>

namespace oversampling_factor_test
{

using namespace kolu;

TEST (OversamplingFactor, SmallestFactorReaching192kHz)
{
    struct Case
    {
        double rate;
        // The two expected factors differ only at 88.2, 44.1 and 32 kHz: 44100 expects 5 when true
        // and 8 when false.
        int withLimiter, withoutLimiter;
    };
    // Rates of 192 kHz and above expect 1, and 8000 expects 8, as 22050 does.
    const Case cases[]{
        { 192000.0, 1, 1 }, { 176400.0, 2, 2 }, { 96000.0, 2, 2 }, { 88200.0, 3, 4 }, { 48000.0, 4, 4 },
        { 44100.0, 5, 8 },  { 32000.0, 6, 8 },  { 22050.0, 8, 8 }, { 8000.0, 8, 8 },  { 384000.0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate));
        EXPECT_EQ (chooseOversamplingFactor (c.rate, true), c.withLimiter);
        EXPECT_EQ (chooseOversamplingFactor (c.rate, false), c.withoutLimiter);
    }
}

} // namespace oversampling_factor_test
