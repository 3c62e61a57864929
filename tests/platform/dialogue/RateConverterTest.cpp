/*
 * Tests for the converter that brings each supported input rate to its fixed output rate. It must
 * refuse rates it cannot convert, turn every 20 ms input block into exactly outputRate / 50
 * samples, keep a tone in the speech band at its level while removing a tone that would fold back,
 * and write zeros for non-finite input without allocating. The convert helper feeds one prepared
 * converter block by block, keeping the joined output and each call's count.
 */
#include "RateConverter.h"

#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace rate_converter_test
{
using kolu::dialogue::RateConverter;

namespace
{
// One whole conversion: the joined output, plus the count each process call returned, so a test
// can check every block on its own.
struct Conversion
{
    std::vector<float> output;
    std::vector<int> countsPerBlock;
};

Conversion convert (int inputRate, const std::vector<float>& input)
{
    RateConverter converter;
    EXPECT_TRUE (converter.prepare (inputRate));
    const int blockLength = inputRate / 50;
    Conversion result;
    // Room for one sample more than each block is expected to write.
    std::vector<float> out (static_cast<std::size_t> (RateConverter::outputRate / 50 + 1));
    // Only whole blocks are fed and a trailing partial block is dropped; one second at 44100 Hz
    // gives 50 blocks of 882.
    for (std::size_t start = 0; start + static_cast<std::size_t> (blockLength) <= input.size();
         start += static_cast<std::size_t> (blockLength))
    {
        const int written = converter.process (input.data() + start, blockLength, out.data());
        result.countsPerBlock.push_back (written);
        result.output.insert (result.output.end(), out.begin(), out.begin() + written);
    }
    return result;
}

double rmsAfter (const std::vector<float>& samples, std::size_t skip)
{
    double sum = 0.0;
    for (std::size_t i = skip; i < samples.size(); ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    // skip must be below the size. The skipped start keeps the filters' settling out of the level.
    return std::sqrt (sum / static_cast<double> (samples.size() - skip));
}
} // namespace

TEST (RateConverter, RefusesRatesItCannotConvert)
{
    RateConverter converter;
    for (int rate : { 0, 8000, 16000, 22050, 88200, 96000 })
    {
        SCOPED_TRACE (rate);
        EXPECT_FALSE (RateConverter::supports (rate));
        EXPECT_FALSE (converter.prepare (rate));
    }
}

// Every 20 ms block gives exactly 20 ms at 16 kHz; a 1 kHz tone keeps its level and a tone above
// the analysis band is removed rather than folded back into it.
TEST (RateConverter, KeepsTheSpeechBandAndRemovesWhatWouldAlias)
{
    struct Case
    {
        int rate;
        double frequency, expectedGainDb, toleranceDb;
        const char* label;
    };
    const Case cases[] = {
        { 48000, 1000.0, 0.0, 0.05, "48 kHz, 1 kHz passes" },
        { 44100, 1000.0, 0.0, 0.05, "44.1 kHz, 1 kHz passes" },
        { 32000, 1000.0, 0.0, 0.05, "32 kHz, 1 kHz passes" },
        { 48000, 4000.0, 0.0, 0.05, "48 kHz, 4 kHz passes" },
        { 44100, 4000.0, 0.0, 0.05, "44.1 kHz, 4 kHz passes" },
        { 32000, 4000.0, 0.0, 0.05, "32 kHz, 4 kHz passes" },
        { 48000, 12000.0, -200.0, 150.0, "48 kHz, 12 kHz removed" },
        { 44100, 11025.0, -200.0, 150.0, "44.1 kHz, 11 kHz removed" },
        { 32000, 10000.0, -200.0, 150.0, "32 kHz, 10 kHz removed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto input = kolu::test::makeSine (c.rate, c.frequency, 0.5, static_cast<std::size_t> (c.rate));
        const auto result = convert (c.rate, input);
        for (int count : result.countsPerBlock)
            ASSERT_EQ (count, RateConverter::outputRate / 50);

        // The reference is the RMS of a 0.5 sine, 0.5 / sqrt(2), about 0.354. The 1e-12 keeps the
        // log finite when everything was removed; all-zero output gives about -240 dB, inside the
        // removal window.
        const double gainDb = 20.0 * std::log10 (rmsAfter (result.output, 1000) / (0.5 / std::sqrt (2.0)) + 1e-12);
        // Removed tones must lie at least 50 dB down: the row's window is [-350, -50].
        EXPECT_NEAR (gainDb, c.expectedGainDb, c.toleranceDb);
    }
}

TEST (RateConverter, TreatsNonFiniteSamplesAsSilenceAndDoesNotAllocate)
{
    RateConverter converter;
    ASSERT_TRUE (converter.prepare (44100));
    std::vector<float> block (882, std::numeric_limits<float>::quiet_NaN());
    block[5] = std::numeric_limits<float>::infinity();
    // The same size as convert's buffer: one more than the 320 samples a block should fill.
    std::vector<float> out (321);
    int written = 0;
    KOLU_EXPECT_NO_ALLOCATION (written = converter.process (block.data(), 882, out.data()));
    ASSERT_EQ (written, 320);
    for (int i = 0; i < written; ++i)
        ASSERT_EQ (out[static_cast<std::size_t> (i)], 0.0f) << i;
}
} // namespace rate_converter_test
