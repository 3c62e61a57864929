#include "limiting/BrickWallLimiter.h"
#include "limiting/HoldAndRelease.h"
#include "limiting/LimitingLatency.h"
#include "limiting/PreviousBrickWallLimiter.h"
#include "limiting/ReleaseCurve.h"
#include "resampling/OversamplingFactor.h"
#include "resampling/Resampler.h"

#include "core/simd/ActiveLevels.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace brick_wall_limiter_test
{

using namespace kolu;

namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr float normaliserLookAheadMs = 10.0f;
constexpr float normaliserAveragingMs = 5.0f;
constexpr int blockSize = 4096;

double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** What came out of the limiter, appended block by block. */
struct LimiterOutput
{
    Channels samples, gains;
};

/** Feeds the channels through the limiter in blocks of the given length. */
LimiterOutput runLimiter (BrickWallLimiter& limiter, const Channels& input, int blockLength = blockSize)
{
    const auto numChannels = input.size();
    const int total = static_cast<int> (input[0].size());
    LimiterOutput result{ Channels (numChannels), Channels (numChannels) };
    Channels block (numChannels, std::vector<float> ((std::size_t) blockLength));
    Channels gains (numChannels, std::vector<float> ((std::size_t) blockLength));
    std::vector<float*> blockPointers, gainPointers;
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        blockPointers.push_back (block[c].data());
        gainPointers.push_back (gains[c].data());
    }

    for (int start = 0; start < total; start += blockLength)
    {
        const int n = std::min (blockLength, total - start);
        for (std::size_t c = 0; c < numChannels; ++c)
            std::copy_n (input[c].begin() + start, n, block[c].begin());
        const int written = limiter.ProcessBlock (n, blockPointers.data(), gainPointers.data());
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            result.samples[c].insert (result.samples[c].end(), block[c].begin(), block[c].begin() + written);
            result.gains[c].insert (result.gains[c].end(), gains[c].begin(), gains[c].begin() + written);
        }
    }
    return result;
}

float peakOf (const std::vector<float>& signal, std::size_t from = 0, std::size_t to = std::string::npos)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min (to, signal.size()); ++i)
        peak = std::max (peak, std::abs (signal[i]));
    return peak;
}

std::vector<float> scaledToPeak (std::vector<float> signal, double peak)
{
    const double factor = peak / peakOf (signal);
    for (auto& s : signal)
        s = static_cast<float> (s * factor);
    return signal;
}

enum class Material
{
    noiseBursts,
    sine,
    transients,
    toneBursts
};

const char* nameOf (Material m)
{
    switch (m)
    {
        case Material::noiseBursts:
            return "noise bursts";
        case Material::sine:
            return "sine";
        case Material::transients:
            return "transients";
        case Material::toneBursts:
            return "tone bursts";
    }
    return "";
}

/** Programme material keeps little energy near the top of the audio band: a fourth-order
    Butterworth low-pass (two biquads) at programmeBandwidthHz shapes the generated noise. The
    limiter sees only the samples of the oversampled signal, so a peak between two of them (up to
    1 / cos (pi f / oversampled rate) higher) escapes it; at 96 kHz times 2 that is 0.1 dB for
    broadband transients reaching 20 kHz and about 0.26 dB for noise reaching 43 kHz. */
constexpr double programmeBandwidthHz = 16000.0;

std::vector<float> lowPassed (std::vector<float> signal, double sampleRate)
{
    const double qualities[] = { 1.0 / (2.0 * std::cos (std::numbers::pi / 8.0)),
                                 1.0 / (2.0 * std::cos (3.0 * std::numbers::pi / 8.0)) };
    const double w0 = 2.0 * std::numbers::pi * programmeBandwidthHz / sampleRate;
    for (const double q : qualities)
    {
        const double alpha = std::sin (w0) / (2.0 * q), cosW0 = std::cos (w0), a0 = 1.0 + alpha;
        const double b0 = (1.0 - cosW0) / 2.0 / a0, b1 = (1.0 - cosW0) / a0, b2 = b0;
        const double a1 = -2.0 * cosW0 / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& s : signal)
        {
            const double x = s, y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s = static_cast<float> (y);
        }
    }
    return signal;
}

/** Generated programme material of the given peak; channel 1 differs from channel 0. */
Channels makeProgramme (Material material, double sampleRate, double seconds, double peak)
{
    const auto n = static_cast<std::size_t> (seconds * sampleRate);
    const auto samplesOf = [sampleRate] (double s) { return static_cast<std::size_t> (s * sampleRate); };
    Channels channels (2);
    for (std::size_t c = 0; c < 2; ++c)
    {
        std::vector<float> signal (n, 0.0f);
        switch (material)
        {
            case Material::noiseBursts:
            {
                // 200 ms of pink noise, 100 ms of silence.
                const auto noise =
                    lowPassed (kolu::test::makePinkNoise (n, 1.0, 0x1234u + (std::uint32_t) c), sampleRate);
                for (std::size_t i = 0; i < n; ++i)
                    signal[i] = (i % samplesOf (0.3)) < samplesOf (0.2) ? noise[i] : 0.0f;
                break;
            }
            case Material::sine:
                signal = kolu::test::makeSine (sampleRate, c == 0 ? 997.0 : 3001.0, 1.0, n);
                break;
            case Material::transients:
            {
                // A click followed by a fast-decaying noise tail every 150 ms.
                const auto noise = kolu::test::makeWhiteNoise (n, 1.0, 0x777u + (std::uint32_t) c);
                const double decayPerSample = std::exp (-1.0 / (0.004 * sampleRate));
                double envelope = 0.0;
                for (std::size_t i = 0; i < n; ++i)
                {
                    if (i % samplesOf (0.15) == 0)
                        envelope = 1.0;
                    signal[i] = static_cast<float> (envelope * (i % samplesOf (0.15) == 0 ? 1.0 : noise[i]));
                    envelope *= decayPerSample;
                }
                signal = lowPassed (std::move (signal), sampleRate);
                break;
            }
            case Material::toneBursts:
            {
                // A 5 kHz tone switched on and off abruptly, 50 ms on, 50 ms off.
                const auto tone = kolu::test::makeSine (sampleRate, 5000.0 + 500.0 * (double) c, 1.0, n);
                for (std::size_t i = 0; i < n; ++i)
                    signal[i] = (i % samplesOf (0.1)) < samplesOf (0.05) ? tone[i] : 0.0f;
                break;
            }
        }
        channels[c] = scaledToPeak (std::move (signal), peak);
    }
    return channels;
}

constexpr Material allMaterials[] = { Material::noiseBursts, Material::sine, Material::transients,
                                      Material::toneBursts };

constexpr double inputRates[] = { 44100.0, 48000.0, 96000.0 };

/** The oversampled rate the meter runs its limiter at for an input rate. */
double limiterRateFor (double inputRate) { return inputRate * chooseOversamplingFactor (inputRate, true); }

/** The meter's limiting chain for each channel: upsampler, one limiter for all channels,
    downsampler, fed in blocks of random length as a host or a file reader would. */
class LimitingChain
{
public:
    static constexpr int maxInputBlock = 512;

    LimitingChain (double inputRate, std::size_t numChannels, float lookAheadMs = normaliserLookAheadMs,
                   float averagingMs = normaliserAveragingMs)
        : factor (chooseOversamplingFactor (inputRate, true)),
          limiter ((float) (inputRate * factor), maxInputBlock * factor, (int) numChannels, lookAheadMs, averagingMs),
          upsampled (numChannels, std::vector<float> ((std::size_t) (maxInputBlock * factor))), gains (upsampled)
    {
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            upsamplers.push_back (
                std::make_unique<Resampler> ((float) inputRate, (float) (inputRate * factor), maxInputBlock));
            downsamplers.push_back (
                std::make_unique<Resampler> ((float) (inputRate * factor), (float) inputRate, maxInputBlock * factor));
            upsampledPointers.push_back (upsampled[c].data());
            gainPointers.push_back (gains[c].data());
        }
    }

    /** The output stream; its sample j stands for input sample j. */
    Channels process (const Channels& input, std::uint32_t seed)
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> blockLength (1, maxInputBlock);
        Channels output (input.size());
        std::vector<float> block (maxInputBlock);
        const auto total = input[0].size();
        for (std::size_t start = 0; start < total;)
        {
            const int n = std::min (blockLength (random), (int) (total - start));
            int numUp = 0;
            for (std::size_t c = 0; c < input.size(); ++c)
                numUp =
                    upsamplers[c]->process (input[c].data() + start, upsampled[c].data(), n, maxInputBlock * factor);
            const int numLimited = limiter.ProcessBlock (numUp, upsampledPointers.data(), gainPointers.data());
            for (std::size_t c = 0; c < input.size(); ++c)
                limitedPeak = std::max (limitedPeak, peakOf (upsampled[c], 0, (std::size_t) numLimited));
            for (std::size_t c = 0; c < input.size(); ++c)
            {
                const int numDown =
                    downsamplers[c]->process (upsampled[c].data(), block.data(), numLimited, maxInputBlock);
                output[c].insert (output[c].end(), block.begin(), block.begin() + numDown);
            }
            start += (std::size_t) n;
        }
        return output;
    }

    const int factor;
    float limitedPeak = 0.0f;
    BrickWallLimiter limiter;
    std::vector<std::unique_ptr<Resampler>> upsamplers, downsamplers;

private:
    Channels upsampled, gains;
    std::vector<float*> upsampledPointers, gainPointers;
};

/** True peak: the largest magnitude of the signal oversampled four times. */
double truePeakOf (const std::vector<float>& signal, double sampleRate)
{
    constexpr int truePeakFactor = 4;
    constexpr int chunk = 512;
    Resampler up ((float) sampleRate, (float) (sampleRate * truePeakFactor), chunk);
    std::vector<float> oversampled (chunk * truePeakFactor);
    double peak = 0.0;
    for (std::size_t start = 0; start < signal.size(); start += chunk)
    {
        const int n = (int) std::min<std::size_t> (chunk, signal.size() - start);
        const int written = up.process (signal.data() + start, oversampled.data(), n, chunk * truePeakFactor);
        for (int j = 0; j < written; ++j)
            peak = std::max (peak, (double) std::abs (oversampled[(std::size_t) j]));
    }
    return peak;
}

/** Every millisecond of input that carries signal comes out carrying signal. */
void expectNeverSilentWhereTheInputIsNot (const std::vector<float>& input, const std::vector<float>& output,
                                          double sampleRate)
{
    const auto window = static_cast<std::size_t> (sampleRate / 1000.0);
    for (std::size_t from = 0; from + window <= output.size(); from += window)
    {
        if (peakOf (input, from, from + window) > 0.0f)
        {
            ASSERT_GT (peakOf (output, from, from + window), 0.0f) << "silent at " << from;
        }
    }
}

} // namespace

//==============================================================================
TEST (BrickWallLimiter, SizesFollowTheRateLookAheadAndAveraging)
{
    struct Case
    {
        float rate, lookAheadMs, averagingMs;
        int subBlock, groups, lookAhead, averaging;
        const char* label;
    };
    const Case cases[] = {
        { 192000.0f, 10.0f, 5.0f, 9, 10, 1980, 960, "48 kHz x4, normaliser" },
        { 176400.0f, 10.0f, 5.0f, 8, 11, 1920, 882, "44.1 kHz x4, normaliser" },
        { 192000.0f, 8.0f, 4.0f, 9, 8, 1620, 768, "48 kHz x4, plug-in" },
        { 220500.0f, 10.0f, 5.0f, 11, 10, 2420, 1102, "44.1 kHz x5" },
        { 192000.0f, 0.5f, 5.0f, 9, 0, 180, 960, "look-ahead inside one group" },
        { 8000.0f, 1.0f, 1.0f, 1, 0, 20, 8, "sub-block of one sample" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BrickWallLimiter limiter (c.rate, blockSize, 2, c.lookAheadMs, c.averagingMs);
        EXPECT_EQ (limiter.subBlockSamples, c.subBlock);
        EXPECT_EQ (limiter.groupCount, c.groups);
        EXPECT_EQ (limiter.lookAheadSamples, c.lookAhead);
        EXPECT_EQ (limiter.averagingSamples, c.averaging);
        // The attack smoother closes all but 1/10001 of a step within the look-ahead.
        EXPECT_NEAR (limiter.attackResidual, 1.0 / 10001.0, 1e-9);
    }
}

TEST (BrickWallLimiter, FirstBlockFillsTheLookAheadThenEveryBlockIsWhole)
{
    BrickWallLimiter limiter (192000.0f, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    std::vector<float> a (blockSize), b (blockSize), ga (blockSize), gb (blockSize);
    float* samples[] = { a.data(), b.data() };
    float* gains[] = { ga.data(), gb.data() };
    EXPECT_EQ (limiter.ProcessBlock (blockSize, samples, gains), 2117);
    EXPECT_EQ (limiter.ProcessBlock (blockSize, samples, gains), blockSize);
    EXPECT_EQ (limiter.ProcessBlock (17, samples, gains), 17);
    EXPECT_EQ (limiter.ProcessBlock (0, samples, gains), 0);
}

//==============================================================================
TEST (BrickWallLimiter, OutOfRangeSettingsAreRefusedAtConstruction)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float rate;
        int maxBlock, channels;
        float lookAheadMs, averagingMs;
        const char* label;
    };
    const Case cases[] = {
        { 192000.0f, blockSize, 2, 0.0f, 5.0f, "no look-ahead" },
        { 192000.0f, blockSize, 2, -10.0f, 5.0f, "negative look-ahead" },
        { 192000.0f, blockSize, 2, nan, 5.0f, "look-ahead not a number" },
        { 192000.0f, blockSize, 2, inf, 5.0f, "infinite look-ahead" },
        { 192000.0f, blockSize, 2, 1.0e9f, 5.0f, "look-ahead beyond the maximum" },
        { 8000.0f, blockSize, 2, 0.1f, 5.0f, "look-ahead shorter than a sample" },
        { 192000.0f, blockSize, 2, 10.0f, 0.0f, "no averaging" },
        { 192000.0f, blockSize, 2, 10.0f, nan, "averaging not a number" },
        { 192000.0f, blockSize, 2, 10.0f, 1.0e9f, "averaging beyond the maximum" },
        { 8000.0f, blockSize, 2, 10.0f, 0.2f, "averaging of one sample" },
        { 0.0f, blockSize, 2, 10.0f, 5.0f, "no sample rate" },
        { nan, blockSize, 2, 10.0f, 5.0f, "sample rate not a number" },
        { 192000.0f, 0, 2, 10.0f, 5.0f, "no block size" },
        { 192000.0f, blockSize, -1, 10.0f, 5.0f, "negative channel count" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_THROW (BrickWallLimiter (c.rate, c.maxBlock, c.channels, c.lookAheadMs, c.averagingMs),
                      std::invalid_argument);
    }
}

/** A limiter at 192 kHz that has already seen some programme, and a block of loud input. */
class LimiterWithHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runLimiter (limiter, makeProgramme (Material::noiseBursts, rate, 0.1, 4.0));
        block = makeProgramme (Material::sine, rate, (double) blockSize / rate, 4.0);
        original = block;
        samples[0] = block[0].data();
        samples[1] = block[1].data();
        gains[0] = gainBuffers[0].data();
        gains[1] = gainBuffers[1].data();
    }

    /** Processes the block on this limiter and on a twin that saw the same history. */
    static constexpr float rate = 192000.0f;
    BrickWallLimiter limiter{ rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs };
    Channels block, original;
    std::vector<float> gainBuffers[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    float* samples[2]{};
    float* gains[2]{};
};

// The release curve is reachable only through its setter, so no thread can hand the audio thread
// a curve it would have to refuse in the middle of a block.
template <typename Limiter>
constexpr bool releaseCurveWritableDirectly = requires (Limiter& l)
{
    l.releaseCurveType = 7;
};
static_assert (!releaseCurveWritableDirectly<BrickWallLimiter>,
               "the release curve must not be writable past SetReleaseCurveType");

TEST_F (LimiterWithHistory, ReleaseCurveOutOfRangeIsRefusedByTheSetterAndTheAudioCarriesOn)
{
    for (const int badCurve : { -1, 5, 1000 })
    {
        SCOPED_TRACE (badCurve);
        try
        {
            limiter.SetReleaseCurveType (badCurve);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "curve type could not be found");
        }
        EXPECT_EQ (limiter.GetReleaseCurveType(), 1) << "the curve in force stays";
    }

    // The refused requests changed nothing: the next block is limited with the curve in force,
    // exactly like a twin that never saw them.
    BrickWallLimiter twin (rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    runLimiter (twin, makeProgramme (Material::noiseBursts, rate, 0.1, 4.0));
    const auto expected = runLimiter (twin, original);
    const int written = limiter.ProcessBlock (blockSize, samples, gains);
    ASSERT_EQ (written, (int) expected.samples[0].size());
    EXPECT_TRUE (std::equal (expected.samples[0].begin(), expected.samples[0].end(), block[0].begin()));
}

TEST_F (LimiterWithHistory, BlockLongerThanTheMaximumIsRefusedBeforeAnyAudioIsTouched)
{
    EXPECT_THROW (limiter.ProcessBlock (blockSize + 1, samples, gains), std::invalid_argument);
    EXPECT_THROW (limiter.ProcessBlock (-1, samples, gains), std::invalid_argument);
    EXPECT_EQ (block, original);
}

//==============================================================================
TEST (ReleaseCurve, EveryCurveFallsFromFullHoldToNothing)
{
    for (int type = 0; type < ReleaseCurve::numTypes; ++type)
    {
        SCOPED_TRACE (type);
        EXPECT_GT (ReleaseCurve::evaluate (type, 0.0), 0.99);
        EXPECT_LT (ReleaseCurve::evaluate (type, 1.0), 0.04);
        EXPECT_LT (ReleaseCurve::evaluate (type, 3.0), 1e-4);
        double previous = 1.0;
        for (double p = 0.0; p <= 3.0; p += 0.01)
        {
            const double held = ReleaseCurve::evaluate (type, p);
            EXPECT_GE (held, 0.0);
            EXPECT_LE (held, previous + 1e-12) << "at p = " << p;
            previous = held;
        }
        EXPECT_EQ (ReleaseCurve::evaluate (type, std::numeric_limits<double>::quiet_NaN()), 0.0);
    }
    EXPECT_THROW (ReleaseCurve::evaluate (5, 0.5), std::invalid_argument);
}

//==============================================================================
TEST (BrickWallLimiter, SilenceGivesSilenceWithUnityGain)
{
    BrickWallLimiter limiter (192000.0f, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    const auto out = runLimiter (limiter, Channels (2, std::vector<float> (192000, 0.0f)));
    for (std::size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (peakOf (out.samples[c]), 0.0f);
        EXPECT_TRUE (std::all_of (out.gains[c].begin(), out.gains[c].end(), [] (float g) { return g == 1.0f; }));
    }
}

TEST (BrickWallLimiter, LoudSineComesOutAtTheThreshold)
{
    // 1.5 through a ceiling of -2 dB: the gain aims 0.05 dB lower, at 0.78977.
    const float rate = 192000.0f;
    BrickWallLimiter limiter (rate, blockSize, 1, normaliserLookAheadMs, normaliserAveragingMs);
    const auto out = runLimiter (limiter, { kolu::test::makeSine (rate, 1000.0, 1.5, 96000) });
    const auto settled = static_cast<std::size_t> (rate * 0.1);
    EXPECT_NEAR (peakOf (out.samples[0], settled), 0.790, 0.002);
    EXPECT_NEAR (*std::min_element (out.gains[0].begin() + (long) settled, out.gains[0].end()), 0.5265, 0.002);

    // The automatic release length is read back through the manual control; turned off, the
    // limiter leaves the owner's value alone.
    EXPECT_GT (limiter.releaseTimeSamples.load(), 0);
    limiter.autoReleaseEnabled = false;
    limiter.releaseTimeSamples = 12345;
    runLimiter (limiter, { kolu::test::makeSine (rate, 1000.0, 1.5, 9600) });
    EXPECT_EQ (limiter.releaseTimeSamples.load(), 12345);
}

TEST (BrickWallLimiter, SinglePeakIsCaughtWithOneGainForAllChannels)
{
    const float rate = 192000.0f;
    BrickWallLimiter limiter (rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    const std::size_t at = 5000;
    const Channels input = { kolu::test::makeImpulse (20000, at, 2.0f), kolu::test::makeImpulse (20000, at, -1.0f) };
    const auto out = runLimiter (limiter, input);

    const auto delay = static_cast<std::size_t> (limiter.lookAheadSamples - 1);
    ASSERT_EQ (out.samples[0].size(), input[0].size() - delay);
    EXPECT_NEAR (out.samples[0][at], 0.7906, 0.001);
    EXPECT_NEAR (out.samples[1][at], -0.395, 0.001);
    EXPECT_EQ (out.gains[0], out.gains[1]);

    // The gain falls over the look-ahead before the peak and recovers after it.
    EXPECT_EQ (out.gains[0][at - delay - 1], 1.0f);
    EXPECT_LT (out.gains[0][at - delay / 2], 1.0f);
    EXPECT_EQ (out.gains[0].back(), 1.0f);
}

//==============================================================================
TEST (BrickWallLimiter, TwelveDecibelsOverTheCeilingStayBelowItAtTheLimitersRate)
{
    const double ceilingDb = -1.0;
    const double ceiling = kolu::test::decibelsToGain (ceilingDb);
    for (const double inputRate : inputRates)
        for (const auto material : allMaterials)
            for (int curve = 0; curve < ReleaseCurve::numTypes; ++curve)
            {
                const double rate = limiterRateFor (inputRate);
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + nameOf (material) + ", curve " +
                              std::to_string (curve));
                BrickWallLimiter limiter ((float) rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
                limiter.SetCeilingDb (ceilingDb);
                limiter.SetReleaseCurveType (curve);

                const auto input = makeProgramme (material, rate, 1.0, ceiling * kolu::test::decibelsToGain (12.0));
                const auto out = runLimiter (limiter, input);
                for (std::size_t c = 0; c < 2; ++c)
                {
                    EXPECT_LE (toDb (peakOf (out.samples[c])), ceilingDb + 0.1);
                    expectNeverSilentWhereTheInputIsNot (input[c], out.samples[c], rate);
                }
            }
}

TEST (BrickWallLimiter, TwelveDecibelsOverTheCeilingKeepTheTruePeakThroughTheOversamplingChain)
{
    const double ceilingDb = -1.0;
    const double ceiling = kolu::test::decibelsToGain (ceilingDb);
    std::uint32_t seed = 11;
    for (const double inputRate : inputRates)
        for (const auto material : allMaterials)
            for (int curve = 0; curve < ReleaseCurve::numTypes; ++curve)
            {
                SCOPED_TRACE (std::to_string (inputRate) + " Hz, " + nameOf (material) + ", curve " +
                              std::to_string (curve));
                LimitingChain chain (inputRate, 2);
                chain.limiter.SetCeilingDb (ceilingDb);
                chain.limiter.SetReleaseCurveType (curve);

                const auto input =
                    makeProgramme (material, inputRate, 0.6, ceiling * kolu::test::decibelsToGain (12.0));
                const auto output = chain.process (input, seed++);
                for (std::size_t c = 0; c < 2; ++c)
                {
                    ASSERT_GT (output[c].size(), input[c].size() / 2);
                    EXPECT_LE (toDb (truePeakOf (output[c], inputRate)), ceilingDb + 0.1)
                        << "peak at the limiter's rate " << toDb (chain.limitedPeak) << " dB";
                    expectNeverSilentWhereTheInputIsNot (input[c], output[c], inputRate);
                }
            }
}

TEST (BrickWallLimiter, BelowTheCeilingTheOutputIsTheInputDelayed)
{
    const double ceilingDb = -1.0;
    const double peak = kolu::test::decibelsToGain (ceilingDb - 1.0);
    for (const float lookAheadMs : { 0.5f, 8.0f, 10.0f })
        for (const auto material : allMaterials)
            for (int curve = 0; curve < ReleaseCurve::numTypes; ++curve)
            {
                SCOPED_TRACE (std::to_string (lookAheadMs) + " ms, " + nameOf (material) + ", curve " +
                              std::to_string (curve));
                const double rate = 192000.0;
                BrickWallLimiter limiter ((float) rate, blockSize, 2, lookAheadMs, normaliserAveragingMs);
                limiter.SetCeilingDb (ceilingDb);
                limiter.SetReleaseCurveType (curve);
                const auto input = makeProgramme (material, rate, 0.5, peak);
                const auto out = runLimiter (limiter, input, 1000);

                const auto delay = static_cast<std::size_t> (limiter.lookAheadSamples - 1);
                for (std::size_t c = 0; c < 2; ++c)
                {
                    ASSERT_EQ (out.samples[c].size(), input[c].size() - delay);
                    EXPECT_TRUE (std::equal (out.samples[c].begin(), out.samples[c].end(), input[c].begin()));
                }
            }
}

//==============================================================================
TEST (BrickWallLimiter, ResetRefillsTheLookAheadAndForgetsTheSignal)
{
    const float rate = 192000.0f;
    BrickWallLimiter limiter (rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    runLimiter (limiter, makeProgramme (Material::noiseBursts, rate, 0.5, 4.0));
    limiter.Reset();

    // Nothing of the old signal comes out after the reset: silence in, silence out.
    const auto out = runLimiter (limiter, Channels (2, std::vector<float> (blockSize * 2, 0.0f)));
    EXPECT_EQ (out.samples[0].size(), (std::size_t) (blockSize * 2 - (limiter.lookAheadSamples - 1)));
    EXPECT_EQ (peakOf (out.samples[0]), 0.0f);
    EXPECT_EQ (peakOf (out.samples[1]), 0.0f);

    // After a reset the limiter behaves like a new one.
    limiter.Reset();
    BrickWallLimiter fresh (rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    const auto programme = makeProgramme (Material::transients, rate, 0.5, 4.0);
    const auto afterReset = runLimiter (limiter, programme);
    const auto fromNew = runLimiter (fresh, programme);
    ASSERT_EQ (afterReset.samples[0].size(), fromNew.samples[0].size());
    for (std::size_t i = 0; i < fromNew.samples[0].size(); ++i)
        ASSERT_NEAR (afterReset.samples[0][i], fromNew.samples[0][i], 1e-6) << "at " << i;
}

TEST (BrickWallLimiter, PendingCeilingChangeRampsOverTheNextBlock)
{
    const float rate = 192000.0f;
    const auto settle = [rate] (BrickWallLimiter& limiter)
    { runLimiter (limiter, { kolu::test::makeSine (rate, 1000.0, 1.5, (std::size_t) (rate * 0.25)) }); };
    const auto nextBlockGains = [rate] (BrickWallLimiter& limiter)
    {
        auto tone = kolu::test::makeSine (rate, 1000.0, 1.5, (std::size_t) (rate * 0.25) + blockSize);
        std::vector<float> block (tone.end() - blockSize, tone.end()), gains (blockSize);
        float* s[] = { block.data() };
        float* g[] = { gains.data() };
        limiter.ProcessBlock (blockSize, s, g);
        return gains;
    };

    BrickWallLimiter ramped (rate, blockSize, 1, normaliserLookAheadMs, normaliserAveragingMs);
    BrickWallLimiter immediate (rate, blockSize, 1, normaliserLookAheadMs, normaliserAveragingMs);
    settle (ramped);
    settle (immediate);
    ramped.RampCeilingTo (-1.0);
    immediate.SetCeilingDb (-1.0);

    const auto rampGains = nextBlockGains (ramped);
    const auto jumpGains = nextBlockGains (immediate);
    EXPECT_FALSE (ramped.IsCeilingChangePending());
    EXPECT_EQ (ramped.GetCeilingDb(), -1.0);

    // The immediate change lifts the gain by the whole decibel at once; the ramp starts where
    // the old ceiling left it and arrives there by the end of the block.
    EXPECT_NEAR (toDb (jumpGains.front() / rampGains.front()), 1.0, 0.05);
    EXPECT_NEAR (toDb (jumpGains.back() / rampGains.back()), 0.0, 0.05);
}

TEST (BrickWallLimiter, NonFiniteSampleDoesNotEndLimiting)
{
    const float rate = 192000.0f;
    BrickWallLimiter limiter (rate, blockSize, 1, normaliserLookAheadMs, normaliserAveragingMs);
    auto tone = kolu::test::makeSine (rate, 1000.0, 4.0, (std::size_t) rate);
    tone[20000] = std::numeric_limits<float>::quiet_NaN();
    tone[30000] = std::numeric_limits<float>::infinity();
    const auto out = runLimiter (limiter, { tone });
    EXPECT_LE (toDb (peakOf (out.samples[0], 40000)), -2.0 + 0.01);
}

TEST (BrickWallLimiter, ProcessingAndResetNeverAllocate)
{
    const float rate = 192000.0f;
    BrickWallLimiter limiter (rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
    auto input = makeProgramme (Material::noiseBursts, rate, 1.0, 4.0); // long enough for loudness blocks
    std::vector<float> g0 (blockSize), g1 (blockSize);
    float* gains[] = { g0.data(), g1.data() };
    for (std::size_t start = 0; start + blockSize <= input[0].size(); start += blockSize)
    {
        float* samples[] = { input[0].data() + start, input[1].data() + start };
        KOLU_EXPECT_NO_ALLOCATION (limiter.ProcessBlock (blockSize, samples, gains));
    }
    KOLU_EXPECT_NO_ALLOCATION (limiter.Reset());
}

//==============================================================================
/** Output j against input j + shift, relative to the input's energy, past the filters' switch-on. */
double residualDb (const std::vector<float>& input, const std::vector<float>& output, int shift)
{
    constexpr std::ptrdiff_t switchOn = 2048;
    double error = 0.0, energy = 0.0;
    for (std::ptrdiff_t j = switchOn; j < (std::ptrdiff_t) output.size(); ++j)
    {
        const std::ptrdiff_t i = j + shift;
        if (i < 0 || i >= (std::ptrdiff_t) input.size())
            continue;
        const double difference = (double) output[(std::size_t) j] - input[(std::size_t) i];
        error += difference * difference;
        energy += (double) input[(std::size_t) i] * input[(std::size_t) i];
    }
    return 10.0 * std::log10 (error / energy);
}

TEST (BrickWallLimiter, AtUnityGainTheChainDelaysByExactlyTheReportedLatency)
{
    const double rates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const std::pair<float, float> settings[] = { { normaliserLookAheadMs, normaliserAveragingMs }, { 8.0f, 4.0f } };
    constexpr std::size_t length = 30000, impulseAt = 5003;
    std::uint32_t seed = 5;
    for (const double rate : rates)
        for (const auto& [lookAheadMs, averagingMs] : settings)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, look-ahead " + std::to_string (lookAheadMs) + " ms");
            // The bindings copied into the lambda: clang 14 cannot capture a structured binding.
            const auto makeChain = [&, lookAhead = lookAheadMs, averaging = averagingMs]
            {
                auto chain = std::make_unique<LimitingChain> (rate, 1, lookAhead, averaging);
                chain->limiter.SetCeilingDb (20.0); // far above the signal: unity gain throughout
                return chain;
            };
            auto chain = makeChain();
            const int latency = limitingLatencyInSamples (*chain->upsamplers[0], chain->limiter.lookAheadSamples,
                                                          *chain->downsamplers[0]);

            // The output stream starts `latency` samples late and its sample j is input sample j.
            const auto impulse = chain->process ({ kolu::test::makeImpulse (length, impulseAt) }, seed++)[0];
            ASSERT_EQ (impulse.size(), length - (std::size_t) latency);
            const auto peak = std::max_element (impulse.begin(), impulse.end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - impulse.begin(), (std::ptrdiff_t) impulseAt);
            EXPECT_GT (*peak, 0.98f) << "unity gain: only the band limit of the resamplers takes from the impulse";

            std::vector<float> tones (length);
            for (std::size_t i = 0; i < length; ++i)
                tones[i] = (float) (0.4 * std::sin (2.0 * std::numbers::pi * 0.0617 * (double) i) +
                                    0.4 * std::sin (2.0 * std::numbers::pi * 0.3311 * (double) i));
            chain = makeChain();
            const auto passed = chain->process ({ tones }, seed++)[0];
            EXPECT_LT (residualDb (tones, passed, 0), -120.0);
            EXPECT_GT (residualDb (tones, passed, -1), -60.0);
            EXPECT_GT (residualDb (tones, passed, +1), -60.0);
        }
}

//==============================================================================
/** Runs one limiter over the input in blocks of random length, with a ceiling ramp asked for at a
    third of the way and a Reset at two thirds, as owners do. */
template <typename Limiter, typename ControlSetter>
LimiterOutput runWithControls (Limiter& limiter, const Channels& input, std::uint32_t seed, ControlSetter rampTo)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> blockLength (1, blockSize);
    const auto numChannels = input.size();
    const int total = static_cast<int> (input[0].size());
    LimiterOutput result{ Channels (numChannels), Channels (numChannels) };
    Channels block (numChannels, std::vector<float> ((std::size_t) blockSize));
    Channels gains (numChannels, std::vector<float> ((std::size_t) blockSize));
    std::vector<float*> blockPointers, gainPointers;
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        blockPointers.push_back (block[c].data());
        gainPointers.push_back (gains[c].data());
    }
    bool ramped = false, reset = false;
    for (int start = 0; start < total;)
    {
        if (!ramped && start > total / 3)
        {
            rampTo (limiter, -3.0);
            ramped = true;
        }
        if (!reset && start > 2 * total / 3)
        {
            limiter.Reset();
            reset = true;
        }
        const int n = std::min (blockLength (random), total - start);
        for (std::size_t c = 0; c < numChannels; ++c)
            std::copy_n (input[c].begin() + start, n, block[c].begin());
        const int written = limiter.ProcessBlock (n, blockPointers.data(), gainPointers.data());
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            result.samples[c].insert (result.samples[c].end(), block[c].begin(), block[c].begin() + written);
            result.gains[c].insert (result.gains[c].end(), gains[c].begin(), gains[c].begin() + written);
        }
        start += n;
    }
    return result;
}

// The limiter's work was rearranged into block passes (straight loops over contiguous buffers, a
// sliding maximum, one delay line per channel, sums and quotients in another order): the programme
// that comes out must be the one the per-sample version gave up to float rounding, gains included.
// A rounding difference may move a release length by one sample, so the bound on the samples is
// that of a few rounding steps of a full-scale signal carried through the release, not zero.
TEST (BrickWallLimiter, LimitsAsThePerSampleVersionDidUpToRounding)
{
    constexpr double roundingTolerance = 1.0e-5; // -100 dB of full scale
    const double ceilingDb = -1.0;
    const double overCeiling = kolu::test::decibelsToGain (ceilingDb + 12.0);
    const std::pair<float, float> settings[] = { { normaliserLookAheadMs, normaliserAveragingMs }, { 8.0f, 4.0f } };
    std::uint32_t seed = 101;
    double largestDifference = 0.0;
    for (const double inputRate : inputRates)
        for (const auto& [lookAheadMs, averagingMs] : settings)
            for (const auto material : allMaterials)
                for (int curve = 0; curve < ReleaseCurve::numTypes; ++curve)
                {
                    const double rate = limiterRateFor (inputRate);
                    SCOPED_TRACE (std::to_string (rate) + " Hz, look-ahead " + std::to_string (lookAheadMs) + " ms, " +
                                  nameOf (material) + ", curve " + std::to_string (curve));
                    BrickWallLimiter limiter ((float) rate, blockSize, 2, lookAheadMs, averagingMs);
                    kolu::test::PreviousBrickWallLimiter previous ((float) rate, blockSize, 2, lookAheadMs,
                                                                   averagingMs);
                    limiter.SetCeilingDb (ceilingDb);
                    previous.ceilingDb = ceilingDb;
                    limiter.SetReleaseCurveType (curve);
                    previous.SetReleaseCurveType (curve);

                    const auto input = makeProgramme (material, rate, 0.4, overCeiling);
                    const auto out = runWithControls (limiter, input, seed,
                                                      [] (BrickWallLimiter& l, double db) { l.RampCeilingTo (db); });
                    const auto expected = runWithControls (previous, input, seed++,
                                                           [] (kolu::test::PreviousBrickWallLimiter& l, double db)
                                                           {
                                                               l.targetCeilingDb = db;
                                                               l.ceilingChangePending = true;
                                                           });
                    for (std::size_t c = 0; c < 2; ++c)
                    {
                        ASSERT_EQ (out.samples[c].size(), expected.samples[c].size());
                        for (std::size_t i = 0; i < out.samples[c].size(); ++i)
                        {
                            largestDifference = std::max (
                                largestDifference, (double) std::abs (out.samples[c][i] - expected.samples[c][i]));
                            largestDifference = std::max (largestDifference,
                                                          (double) std::abs (out.gains[c][i] - expected.gains[c][i]));
                        }
                    }
                    EXPECT_NEAR ((double) limiter.releaseTimeSamples.load(),
                                 (double) previous.releaseTimeSamples.load(), 1.0);
                    EXPECT_EQ (limiter.GetCeilingDb(), previous.ceilingDb.load());
                }
    RecordProperty ("largestDifference", std::to_string (largestDifference));
    std::cout << "largest sample or gain difference against the per-sample version: " << largestDifference << "\n";
    EXPECT_LE (largestDifference, roundingTolerance);
}

// A ceiling far below or far above any signal, or a ramp to or from one, takes the gains' careful
// path (the plain quotient could overflow or lose all precision): it must still limit as the
// per-sample version did, the gains compared relative to their size.
TEST (BrickWallLimiter, CeilingsFarOutsideTheUsualRangeLimitAsThePerSampleVersionDid)
{
    struct Case
    {
        double ceilingDb, rampToDb;
    };
    const Case cases[] = { { -700.0, -700.0 }, { 700.0, 700.0 }, { -1.0, -700.0 }, { 700.0, -1.0 } };
    const double rate = 192000.0;
    std::uint32_t seed = 7;
    for (const auto& c : cases)
        for (const auto material : { Material::noiseBursts, Material::transients })
        {
            SCOPED_TRACE ("ceiling " + std::to_string (c.ceilingDb) + " dB ramped to " + std::to_string (c.rampToDb) +
                          " dB, " + nameOf (material));
            BrickWallLimiter limiter ((float) rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
            kolu::test::PreviousBrickWallLimiter previous ((float) rate, blockSize, 2, normaliserLookAheadMs,
                                                           normaliserAveragingMs);
            limiter.SetCeilingDb (c.ceilingDb);
            previous.ceilingDb = c.ceilingDb;
            const auto input = makeProgramme (material, rate, 0.3, kolu::test::decibelsToGain (11.0));
            const double target = c.rampToDb;
            const auto out = runWithControls (limiter, input, seed,
                                              [target] (BrickWallLimiter& l, double) { l.RampCeilingTo (target); });
            const auto expected = runWithControls (previous, input, seed++,
                                                   [target] (kolu::test::PreviousBrickWallLimiter& l, double)
                                                   {
                                                       l.targetCeilingDb = target;
                                                       l.ceilingChangePending = true;
                                                   });
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (out.samples[ch].size(), expected.samples[ch].size());
                for (std::size_t i = 0; i < out.samples[ch].size(); ++i)
                {
                    ASSERT_NEAR (out.samples[ch][i], expected.samples[ch][i], 1.0e-5) << "at " << i;
                    ASSERT_NEAR (out.gains[ch][i], expected.gains[ch][i], 1.0e-5 * std::abs (expected.gains[ch][i]))
                        << "at " << i;
                }
            }
        }
}

//==============================================================================
} // namespace brick_wall_limiter_test

// Friends of the classes under test, in the namespace the classes name them in.
namespace kolu::test
{
/** Switches a limiter to the envelope pass built for any processor, or to the one with fused
    multiply-adds that takes one sample at a time. */
struct BrickWallLimiterEnvelopePasses
{
    static void usePortable (BrickWallLimiter& limiter)
    {
        limiter.envelopePass = &BrickWallLimiter::envelopePassPortable;
    }
#if defined(__x86_64__)
    static void useFusedOneAtATime (BrickWallLimiter& limiter)
    {
        limiter.envelopePass = &BrickWallLimiter::envelopePassFusedAvx2;
    }
    static bool fastestTakesFours()
    {
        const auto fastest = BrickWallLimiter::fastestEnvelopePass();
        return fastest == &BrickWallLimiter::envelopePassInFoursAvx512 ||
               fastest == &BrickWallLimiter::envelopePassInFoursAvx2;
    }
#else
    static void useFusedOneAtATime (BrickWallLimiter&) {}
    static bool fastestTakesFours() { return false; }
#endif
    static bool fastestIsPortable()
    {
        return BrickWallLimiter::fastestEnvelopePass() == &BrickWallLimiter::envelopePassPortable;
    }
    static void usePortableSpanTail (BrickWallLimiter& limiter) { limiter.spanTailPass = SuffixMaxima::plain(); }
    static bool fastestSpanTailIsPortable() { return SuffixMaxima::fastest() == SuffixMaxima::plain(); }
};
} // namespace kolu::test

namespace brick_wall_limiter_test
{

// Where the processor has vectors, the look-ahead maximum's spans are closed eight (SSE2) or sixteen (AVX2)
// levels at a time. The maxima are the same values whichever way they are taken, so the limiter must give
// exactly what it gives with the pass built for any processor, over rates and look-aheads whose spans leave
// every remainder of sixteen they can (0, 4, 8 and 12), blocks of random length, a ceiling ramp and a
// Reset, on one and two channels.
TEST (BrickWallLimiter, LookAheadMaximumOnWideVectorsLimitsExactlyAsTheOneForAnyProcessor)
{
    using Passes = kolu::test::BrickWallLimiterEnvelopePasses;
    if (Passes::fastestSpanTailIsPortable())
        GTEST_SKIP() << "this processor has no vectors";

    const double overCeiling = kolu::test::decibelsToGain (11.0);
    const float lookAheads[] = { normaliserLookAheadMs, 8.0f, 1.0f, 0.4f };
    std::uint32_t seed = 57;
    for (const double inputRate : inputRates)
        for (const float lookAheadMs : lookAheads)
            for (const auto material : allMaterials)
                for (const std::size_t numChannels : { 1u, 2u })
                {
                    const double rate = limiterRateFor (inputRate);
                    SCOPED_TRACE (std::to_string (rate) + " Hz, look-ahead " + std::to_string (lookAheadMs) + " ms, " +
                                  nameOf (material) + ", " + std::to_string (numChannels) + " channels");
                    BrickWallLimiter wide ((float) rate, blockSize, (int) numChannels, lookAheadMs, 2.0f);
                    BrickWallLimiter portable ((float) rate, blockSize, (int) numChannels, lookAheadMs, 2.0f);
                    Passes::usePortableSpanTail (portable);
                    for (auto* limiter : { &wide, &portable })
                        limiter->SetCeilingDb (-1.0);

                    auto input = makeProgramme (material, rate, 0.3, overCeiling);
                    input.resize (numChannels);
                    const auto rampTo = [] (BrickWallLimiter& l, double db) { l.RampCeilingTo (db); };
                    const auto out = runWithControls (wide, input, seed, rampTo);
                    const auto expected = runWithControls (portable, input, seed++, rampTo);
                    EXPECT_EQ (out.samples, expected.samples);
                    EXPECT_EQ (out.gains, expected.gains);
                }
}

// Where the processor has fused multiply-adds, the envelope is worked out with them, which rounds the
// smoother's double-precision state differently; on SSE2 alone it takes four samples at a time in closed
// forms, which round differently too. The limiter must then give what the pass built for any processor
// gives, to within a few rounding steps of the single-precision output, over blocks of random length, a
// ceiling ramp and a Reset, on material whose steep rises lift the levels ahead of the envelope. Where the
// processor also has wide vectors, both the pass that takes four samples at a time and the one that takes
// one at a time are compared.
TEST (BrickWallLimiter, EnvelopeWithFusedMultiplyAddsLimitsAsTheOneForAnyProcessor)
{
    using Passes = kolu::test::BrickWallLimiterEnvelopePasses;
    if (Passes::fastestIsPortable())
        GTEST_SKIP() << "the envelope pass for any processor is the fastest here";

    constexpr double bound = 1.0e-6; // a few single-precision steps of a full-scale sample
    const double ceilingDb = -1.0;
    const double overCeiling = kolu::test::decibelsToGain (ceilingDb + 12.0);
    const std::pair<float, float> settings[] = { { normaliserLookAheadMs, normaliserAveragingMs }, { 8.0f, 4.0f } };
    std::uint32_t seed = 31;
    double largestDifference = 0.0;
    for (const bool oneAtATime : { false, true })
        for (const double inputRate : inputRates)
            for (const auto& [lookAheadMs, averagingMs] : settings)
                for (const auto material : allMaterials)
                {
                    if (oneAtATime && !Passes::fastestTakesFours())
                        continue;
                    const double rate = limiterRateFor (inputRate);
                    SCOPED_TRACE (std::to_string (rate) + " Hz, look-ahead " + std::to_string (lookAheadMs) + " ms, " +
                                  nameOf (material) + (oneAtATime ? ", one sample at a time" : ""));
                    BrickWallLimiter fused ((float) rate, blockSize, 2, lookAheadMs, averagingMs);
                    BrickWallLimiter portable ((float) rate, blockSize, 2, lookAheadMs, averagingMs);
                    Passes::usePortable (portable);
                    if (oneAtATime)
                        Passes::useFusedOneAtATime (fused);
                    for (auto* limiter : { &fused, &portable })
                        limiter->SetCeilingDb (ceilingDb);

                    const auto input = makeProgramme (material, rate, 0.4, overCeiling);
                    const auto rampTo = [] (BrickWallLimiter& l, double db) { l.RampCeilingTo (db); };
                    const auto out = runWithControls (fused, input, seed, rampTo);
                    const auto expected = runWithControls (portable, input, seed++, rampTo);
                    for (std::size_t c = 0; c < 2; ++c)
                    {
                        ASSERT_EQ (out.samples[c].size(), expected.samples[c].size());
                        for (std::size_t i = 0; i < out.samples[c].size(); ++i)
                        {
                            largestDifference = std::max (
                                { largestDifference, (double) std::abs (out.samples[c][i] - expected.samples[c][i]),
                                  (double) std::abs (out.gains[c][i] - expected.gains[c][i]) });
                        }
                    }
                    EXPECT_EQ (fused.releaseTimeSamples.load(), portable.releaseTimeSamples.load());
                }
    std::cout << "largest sample or gain difference between the envelope passes: " << largestDifference << "\n";
    EXPECT_LE (largestDifference, bound);
}

//==============================================================================
} // namespace brick_wall_limiter_test

// Friends of the classes under test, in the namespace the classes name them in.
namespace kolu::test
{
/** Switches a limiter to the portable hold-and-release loop. */
struct BrickWallLimiterHoldPasses
{
    static void usePortable (BrickWallLimiter& limiter) { limiter.fastHoldAndRelease = nullptr; }
    static bool fastestIsPortable() { return HoldAndRelease::fastest() == nullptr; }
};
} // namespace kolu::test

namespace brick_wall_limiter_test
{

namespace
{
/** Release settings as an owner sets them, with a change half-way through the programme. */
struct ReleaseSettings
{
    const char* name;
    bool automatic;
    float reactivity;
    std::int64_t manualSamples;
    bool automaticAfterHalf;
};

/** Runs two limiters over the same blocks of random length with the same settings, a ceiling ramp at a
    third of the way and a Reset at two thirds, and returns the largest sample or gain difference. */
double largestDifferenceBetween (BrickWallLimiter& a, BrickWallLimiter& b, const Channels& input,
                                 const ReleaseSettings& settings, std::uint32_t seed)
{
    for (auto* l : { &a, &b })
    {
        l->autoReleaseEnabled = settings.automatic;
        l->autoReleaseReactivity = settings.reactivity;
        l->releaseTimeSamples = settings.manualSamples;
    }
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> blockLength (1, blockSize);
    const int total = static_cast<int> (input[0].size());
    Channels blocks[2] = { Channels (2, std::vector<float> ((std::size_t) blockSize)),
                           Channels (2, std::vector<float> ((std::size_t) blockSize)) };
    Channels gains[2] = { blocks[0], blocks[1] };
    double largest = 0.0;
    bool ramped = false, switched = false, reset = false;
    for (int start = 0; start < total;)
    {
        const int n = std::min (blockLength (random), total - start);
        int written[2] = {};
        for (int which = 0; which < 2; ++which)
        {
            auto& limiter = which == 0 ? a : b;
            if (!ramped && start > total / 3)
                limiter.RampCeilingTo (-3.0);
            if (!switched && start > total / 2)
                limiter.autoReleaseEnabled = settings.automaticAfterHalf;
            if (!reset && start > 2 * total / 3)
                limiter.Reset();
            float* samples[] = { blocks[which][0].data(), blocks[which][1].data() };
            float* gainOut[] = { gains[which][0].data(), gains[which][1].data() };
            for (std::size_t c = 0; c < 2; ++c)
                std::copy_n (input[c].begin() + start, n, blocks[which][c].begin());
            written[which] = limiter.ProcessBlock (n, samples, gainOut);
        }
        ramped = ramped || start > total / 3;
        switched = switched || start > total / 2;
        reset = reset || start > 2 * total / 3;
        EXPECT_EQ (written[0], written[1]);
        for (std::size_t c = 0; c < 2; ++c)
            for (int i = 0; i < std::min (written[0], written[1]); ++i)
                largest = std::max ({ largest, (double) std::abs (blocks[0][c][i] - blocks[1][c][i]),
                                      (double) std::abs (gains[0][c][i] - gains[1][c][i]) });
        EXPECT_EQ (a.releaseTimeSamples.load(), b.releaseTimeSamples.load()) << "from sample " << start;
        start += n;
    }
    return largest;
}
} // namespace

// Where the processor has AVX-512, the held level is worked out by a chain of its own, which rounds the
// release progress, the curve and the held level differently but must count the release and decide between
// holding and releasing exactly as the portable loop does: a count off by one or a different decision moves
// the gain by far more than rounding. Compared over every curve and the release settings an owner may set:
// automatic release at several reactivities (one so large that the lengths reach their cap, where the chain
// hands the block back to the loop), manual lengths including none and a negative one, and switches
// between the two half-way through.
TEST (BrickWallLimiter, HoldAndReleaseChainLimitsAsThePortableLoop)
{
    using Passes = kolu::test::BrickWallLimiterHoldPasses;
    if (Passes::fastestIsPortable())
        GTEST_SKIP() << "this processor runs the portable loop only";

    constexpr double bound = 1.0e-6; // a few single-precision steps of a full-scale sample
    const ReleaseSettings settings[] = {
        { "automatic", true, 1.0f, 0, true },
        { "automatic, quick", true, 0.3f, 0, true },
        { "automatic, slow", true, 4.0f, 0, true },
        { "automatic at the longest release", true, 1.0e12f, 0, true },
        { "automatic, then manual", true, 1.0f, 0, false },
        { "manual 1000 samples", false, 1.0f, 1000, false },
        { "manual 0 samples", false, 1.0f, 0, false },
        { "manual 2000 samples, then automatic", false, 1.0f, 2000, true },
        { "manual -5 samples, then automatic", false, 1.0f, -5, true },
    };
    const double rate = limiterRateFor (48000.0);
    const double overCeiling = kolu::test::decibelsToGain (-1.0 + 12.0);
    std::uint32_t seed = 57;
    double largestDifference = 0.0;
    for (const auto& setting : settings)
        for (const auto material : { Material::noiseBursts, Material::transients, Material::sine })
            for (int curve = 0; curve < ReleaseCurve::numTypes; ++curve)
            {
                SCOPED_TRACE (std::string (setting.name) + ", " + nameOf (material) + ", curve " +
                              std::to_string (curve));
                BrickWallLimiter chain ((float) rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
                BrickWallLimiter portable ((float) rate, blockSize, 2, normaliserLookAheadMs, normaliserAveragingMs);
                Passes::usePortable (portable);
                for (auto* limiter : { &chain, &portable })
                {
                    limiter->SetCeilingDb (-1.0);
                    limiter->SetReleaseCurveType (curve);
                }
                const auto input = makeProgramme (material, rate, 0.3, overCeiling);
                largestDifference =
                    std::max (largestDifference, largestDifferenceBetween (chain, portable, input, setting, seed++));
            }
    std::cout << "largest sample or gain difference between the hold-and-release chain and loop: " << largestDifference
              << "\n";
    EXPECT_LE (largestDifference, bound);
}

// The chain is built for each instruction-set level (AVX-512, AVX2 with FMA, any processor), each with the
// tracker's coefficients and the envelope of its level. Every level must limit as the portable loop at the
// baseline does, within rounding, also on what breaks arithmetic: silence, subnormal levels, and noise with
// infinities and NaN among its samples (which the detector ignores), under automatic and manual release.
TEST (BrickWallLimiter, HoldAndReleaseChainOfEveryLevelLimitsAsThePortableLoop)
{
    using Passes = kolu::test::BrickWallLimiterHoldPasses;
    constexpr double bound = 1.0e-6;
    const double rate = limiterRateFor (48000.0);
    const auto length = static_cast<std::size_t> (rate * 0.4);
    const auto noise = kolu::test::makeWhiteNoise (length, 1.0, 29u);
    const auto withEvery = [&noise] (std::size_t period, float value, float scale)
    {
        std::vector<float> channel (noise);
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = i % period == 3 ? value : channel[i] * scale;
        return Channels{ channel, channel };
    };
    const struct
    {
        const char* name;
        Channels input;
    } signals[] = {
        { "silence", Channels (2, std::vector<float> (length, 0.0f)) },
        { "subnormal levels", withEvery (1, 0.0f, 1.0e-39f) },
        { "noise with infinities", withEvery (97, std::numeric_limits<float>::infinity(), 4.0f) },
        { "noise with NaN", withEvery (89, std::numeric_limits<float>::quiet_NaN(), 4.0f) },
        { "noise bursts", makeProgramme (Material::noiseBursts, rate, 0.4, kolu::test::decibelsToGain (11.0)) },
    };
    const ReleaseSettings settings[] = { { "automatic", true, 1.0f, 0, true },
                                         { "manual 1000 samples, then automatic", false, 1.0f, 1000, true } };
    std::uint32_t seed = 71;
    for (const auto level : kolu::test::activeLevels())
    {
        double largestDifference = 0.0;
        for (const auto& signal : signals)
            for (const auto& setting : settings)
                for (const int curve : { 1, 2 })
                {
                    SCOPED_TRACE (std::string (simd::nameOf (level)) + ", " + signal.name + ", " + setting.name +
                                  ", curve " + std::to_string (curve));
                    std::unique_ptr<BrickWallLimiter> chain, portable;
                    {
                        simd::ThreadLevelLimit limit (level);
                        chain = std::make_unique<BrickWallLimiter> ((float) rate, blockSize, 2, normaliserLookAheadMs,
                                                                    normaliserAveragingMs);
                    }
                    {
                        simd::ThreadLevelLimit limit (simd::Level::baseline);
                        portable = std::make_unique<BrickWallLimiter> ((float) rate, blockSize, 2,
                                                                       normaliserLookAheadMs, normaliserAveragingMs);
                    }
                    Passes::usePortable (*portable);
                    for (auto* limiter : { chain.get(), portable.get() })
                    {
                        limiter->SetCeilingDb (-1.0);
                        limiter->SetReleaseCurveType (curve);
                    }
                    largestDifference = std::max (
                        largestDifference, largestDifferenceBetween (*chain, *portable, signal.input, setting, seed++));
                }
        std::cout << "largest sample or gain difference at " << simd::nameOf (level)
                  << " from the portable loop: " << largestDifference << "\n";
        EXPECT_LE (largestDifference, bound) << simd::nameOf (level);
    }
}

} // namespace brick_wall_limiter_test

// Friends of the classes under test, in the namespace the classes name them in.
namespace kolu::test
{
struct BrickWallLimiterLoudnessPasses
{
    static void useOwnPass (BrickWallLimiter& limiter) { limiter.gainPasses.singlePrecisionWithSquares = nullptr; }
    static auto besideGains() { return LimiterGainPasses::fastest().singlePrecisionWithSquares; }
    /** The gain passes a limiter built at the level uses. */
    static auto gainPassesAt (simd::Level level)
    {
        simd::ThreadLevelLimit limit (level);
        return LimiterGainPasses::fastest();
    }
};
} // namespace kolu::test

namespace brick_wall_limiter_test
{

namespace
{
// The gains' rounding with the peaks' squares beside it must round every gain as a plain conversion
// and add every square to its lane, one after the other, as the loudness blocks' own pass does, from
// whichever lane a call starts and for counts around the lanes' stride.
TEST (BrickWallLimiter, GainsRoundedBesideThePeaksSquaresAreTheRoundingAndTheLanesSums)
{
    using Passes = kolu::test::BrickWallLimiterLoudnessPasses;
    const auto pass = Passes::besideGains();
    if (pass == nullptr)
        GTEST_SKIP() << "this processor rounds the gains alone";

    const auto peaks = kolu::test::makeWhiteNoise (300, 1.5, 3u);
    std::vector<double> gains;
    for (std::size_t i = 0; i < peaks.size(); ++i)
        gains.push_back (1.0 / (1.0 + 0.37 * static_cast<double> (i)) + 1.0e-9 * static_cast<double> (i % 7));
    for (const int count : { 0, 1, 7, 8, 9, 16, 23, 300 })
        for (int firstLane = 0; firstLane < 8; ++firstLane)
        {
            SCOPED_TRACE (std::to_string (count) + " samples from lane " + std::to_string (firstLane));
            std::vector<double> lanes (8), expectedLanes (8);
            for (int lane = 0; lane < 8; ++lane)
                lanes[(std::size_t) lane] = expectedLanes[(std::size_t) lane] = 0.1 * lane;
            std::vector<float> rounded (peaks.size() + 1, -7.0f), expectedRounded (rounded);
            for (int k = 0; k < count; ++k)
            {
                const double peak = peaks[(std::size_t) k];
                expectedLanes[(std::size_t) ((firstLane + k) % 8)] += peak * peak;
                expectedRounded[(std::size_t) k] = static_cast<float> (gains[(std::size_t) k]);
            }
            pass (gains.data(), rounded.data(), peaks.data(), lanes.data(), firstLane, count);
            EXPECT_EQ (lanes, expectedLanes);
            EXPECT_EQ (rounded, expectedRounded) << "nothing written past the count";
        }
}

// The gains' rounding and the delay line's pass are built for each instruction-set level. Each rounds once, a
// conversion or a product in single precision, so every level must give the baseline's values bit for bit: on
// gains of every scale and sign, gains that round to the largest float or past it, subnormals, infinities and
// NaN, samples likewise, and counts that leave every remainder of the vectors' width.
TEST (BrickWallLimiter, GainPassesOfEveryLevelGiveTheBaselinesValuesToTheBit)
{
    using Passes = kolu::test::BrickWallLimiterLoudnessPasses;
    const auto levels = kolu::test::activeLevels();
    if (levels.size() < 2)
        GTEST_SKIP() << "only the baseline level runs here";

    constexpr std::size_t length = 3000;
    const double edges[] = { 0.0,
                             -0.0,
                             1.0,
                             1.0e-320,
                             1.0e-39,
                             (double) std::numeric_limits<float>::max(),
                             std::nextafter ((double) std::numeric_limits<float>::max(), 1.0e300),
                             1.0e300,
                             -1.0e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN() };
    std::mt19937 random (43);
    std::uniform_int_distribution<int> edgeOf (0, (int) std::size (edges) - 1);
    const auto noise = kolu::test::makeWhiteNoise (length, 1.0, 17u);
    std::vector<double> gains (length);
    std::vector<float> samples (length), ringStart (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const bool edge = i % 7 == 3;
        gains[i] =
            edge ? edges[edgeOf (random)] : std::abs ((double) noise[i]) * std::pow (10.0, (double) (i % 9) - 4.0);
        samples[i] = i % 11 == 5 ? (float) edges[edgeOf (random)] : noise[(i * 7) % length] * 8.0f;
        ringStart[i] = i % 13 == 2 ? (float) edges[edgeOf (random)] : noise[(i * 3) % length];
    }
    const auto bitsOf = [] (const std::vector<float>& values)
    {
        std::vector<std::uint32_t> bits;
        for (const float v : values)
            bits.push_back (std::bit_cast<std::uint32_t> (v));
        return bits;
    };

    const auto baseline = Passes::gainPassesAt (simd::Level::baseline);
    for (std::size_t l = 1; l < levels.size(); ++l)
    {
        const auto passes = Passes::gainPassesAt (levels[l]);
        for (const int count : { 0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, (int) length })
        {
            SCOPED_TRACE (std::string (simd::nameOf (levels[l])) + ", " + std::to_string (count) + " samples");
            std::vector<float> rounded (length + 1, -3.0f), expectedRounded (rounded);
            passes.singlePrecision (gains.data(), rounded.data(), count);
            baseline.singlePrecision (gains.data(), expectedRounded.data(), count);
            EXPECT_EQ (bitsOf (rounded), bitsOf (expectedRounded));

            // The gains the channels apply are the rounded ones; the output runs behind the input in one buffer.
            std::vector<float> appliedGains (length);
            baseline.singlePrecision (gains.data(), appliedGains.data(), (int) length);
            std::vector<float> ring (ringStart), expectedRing (ringStart);
            std::vector<float> buffer (samples), expectedBuffer (samples);
            passes.ring (ring.data(), buffer.data(), buffer.data(), appliedGains.data(), count);
            baseline.ring (expectedRing.data(), expectedBuffer.data(), expectedBuffer.data(), appliedGains.data(),
                           count);
            EXPECT_EQ (bitsOf (ring), bitsOf (expectedRing));
            EXPECT_EQ (bitsOf (buffer), bitsOf (expectedBuffer));
        }
    }
}

// Where the gains' rounding takes the peaks' squares, blocks that hand out no loudness block leave
// the loudness blocks to it. The limiter must limit exactly as with the loudness blocks' own pass:
// over blocks of random length (some of which hand out a loudness block part way), the fill after
// construction and a Reset, a ceiling ramp, and a detection-only channel.
TEST (BrickWallLimiter, LoudnessBesideTheGainsLimitsExactlyAsItsOwnPass)
{
    using Passes = kolu::test::BrickWallLimiterLoudnessPasses;
    if (Passes::besideGains() == nullptr)
        GTEST_SKIP() << "this processor rounds the gains alone";

    const double overCeiling = kolu::test::decibelsToGain (11.0);
    std::uint32_t seed = 91;
    for (const double inputRate : inputRates)
        for (const auto material : allMaterials)
            for (const int detectionOnly : { 0, 1 })
            {
                const double rate = limiterRateFor (inputRate);
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + nameOf (material) + ", " +
                              std::to_string (detectionOnly) + " detection-only");
                BrickWallLimiter beside ((float) rate, blockSize, 2, 10.0f, 5.0f, detectionOnly);
                BrickWallLimiter own ((float) rate, blockSize, 2, 10.0f, 5.0f, detectionOnly);
                Passes::useOwnPass (own);
                for (auto* limiter : { &beside, &own })
                    limiter->SetCeilingDb (-1.0);

                // Long enough for loudness blocks of 0.6 s before and after the Reset.
                auto input = makeProgramme (material, rate, 2.0, overCeiling);
                input.resize (2);
                const auto rampTo = [] (BrickWallLimiter& l, double db) { l.RampCeilingTo (db); };
                const auto out = runWithControls (beside, input, seed, rampTo);
                const auto expected = runWithControls (own, input, seed++, rampTo);
                EXPECT_EQ (out.samples, expected.samples);
                EXPECT_EQ (out.gains, expected.gains);
            }
}
} // namespace

} // namespace brick_wall_limiter_test
