#include "resampling/Resampler.h"
#include "core/weighting/FilterMeasurement.h"
#include "resampling/OversamplingFactor.h"
#include "resampling/ResamplingFilterDesign.h"

#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace resampler_test
{

using namespace kolu;

namespace
{
constexpr int maxBlock = 512;
constexpr int m = Resampler::halfLengthPerPhase;

// Streams the whole input through one resampler in blocks of random length (fixed seed) with room
// for every output, and returns the concatenated output.
std::vector<float> streamThrough (Resampler& resampler, const std::vector<float>& input, std::uint32_t seed,
                                  int maxBlockLength = maxBlock)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> blockLength (1, maxBlockLength);
    std::vector<float> output;
    std::vector<float> block (static_cast<std::size_t> (maxBlockLength * Resampler::maxRateRatio));
    for (std::size_t start = 0; start < input.size();)
    {
        const int n = std::min (blockLength (random), static_cast<int> (input.size() - start));
        const int written = resampler.process (input.data() + start, block.data(), n, static_cast<int> (block.size()));
        output.insert (output.end(), block.begin(), block.begin() + written);
        start += static_cast<std::size_t> (n);
    }
    return output;
}

// Upsample by the factor the limiter uses at this rate and back down, in random blocks, one
// block at a time through both as a meter does. Returns the output stream and its lag.
struct RoundTrip
{
    std::vector<float> output;
    int delay;
    int factor;
};

RoundTrip roundTrip (double rate, const std::vector<float>& input, std::uint32_t seed)
{
    const int factor = chooseOversamplingFactor (rate, true);
    const auto lowRate = static_cast<float> (rate);
    const auto highRate = static_cast<float> (rate * factor);
    Resampler up (lowRate, highRate, maxBlock);
    Resampler down (highRate, lowRate, maxBlock * factor);

    std::mt19937 random (seed);
    std::uniform_int_distribution<int> blockLength (1, maxBlock);
    std::vector<float> upsampled (static_cast<std::size_t> (maxBlock * factor));
    std::vector<float> block (maxBlock);
    RoundTrip result{ {}, up.getDelayInSamples() + down.getDelayInSamples() / factor, factor };

    for (std::size_t start = 0; start < input.size();)
    {
        const int n = std::min (blockLength (random), static_cast<int> (input.size() - start));
        const int numUp = up.process (input.data() + start, upsampled.data(), n, maxBlock * factor);
        const int numDown = down.process (upsampled.data(), block.data(), numUp, n);
        result.output.insert (result.output.end(), block.begin(), block.begin() + numDown);
        start += static_cast<std::size_t> (n);
    }
    return result;
}

// A chain whose output stream starts `delay` samples late puts output j at stream position
// j + delay; if the chain really delays by `delay`, that is input j. This compares output j with
// input j + shift (shift -1 and +1: one sample less or more delay than reported), relative to
// the input's energy, away from the switch-on transient at the start.
double residualDb (const std::vector<float>& input, const std::vector<float>& output, int shift)
{
    constexpr std::ptrdiff_t transient = 2048;
    double error = 0.0, energy = 0.0;
    for (std::ptrdiff_t j = transient; j < static_cast<std::ptrdiff_t> (output.size()); ++j)
    {
        const std::ptrdiff_t i = j + shift;
        if (i < 0 || i >= static_cast<std::ptrdiff_t> (input.size()))
            continue;
        const double difference =
            static_cast<double> (output[static_cast<std::size_t> (j)]) - input[static_cast<std::size_t> (i)];
        error += difference * difference;
        energy += static_cast<double> (input[static_cast<std::size_t> (i)]) * input[static_cast<std::size_t> (i)];
    }
    return 10.0 * std::log10 (error / energy);
}

// Tones well inside the passband at fractions of the rate, so that no rate is favoured.
std::vector<float> passbandTones (std::size_t numSamples)
{
    const std::vector<std::pair<double, double>> tones{ { 0.0227, 0.3 }, { 0.1373, 0.3 }, { 0.4011, 0.3 } };
    std::vector<float> out (numSamples, 0.0f);
    for (const auto& [fraction, amplitude] : tones)
        for (std::size_t i = 0; i < numSamples; ++i)
            out[i] += static_cast<float> (
                amplitude * std::sin (2.0 * std::numbers::pi * fraction * static_cast<double> (i) + fraction));
    return out;
}

const std::vector<double> allRates{ 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
} // namespace

TEST (Resampler, RoundTripLandsAtTheReportedDelayAtEveryRate)
{
    constexpr std::size_t length = 24000;
    constexpr std::size_t impulsePosition = 5003;
    std::uint32_t seed = 1;

    for (double rate : allRates)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));

        const auto impulse = kolu::test::makeImpulse (length, impulsePosition);
        const auto impulseTrip = roundTrip (rate, impulse, seed++);
        const int expectedDelay = impulseTrip.factor == 1 ? 0 : 2 * m;
        EXPECT_EQ (impulseTrip.delay, expectedDelay);
        ASSERT_EQ (impulseTrip.output.size(), length - static_cast<std::size_t> (impulseTrip.delay));
        const auto peak = std::max_element (impulseTrip.output.begin(), impulseTrip.output.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - impulseTrip.output.begin(), static_cast<std::ptrdiff_t> (impulsePosition));

        const auto tones = passbandTones (length);
        const auto toneTrip = roundTrip (rate, tones, seed++);
        EXPECT_LT (residualDb (tones, toneTrip.output, 0), -120.0);
        EXPECT_GT (residualDb (tones, toneTrip.output, -1), -60.0);
        EXPECT_GT (residualDb (tones, toneTrip.output, +1), -60.0);
    }
}

TEST (Resampler, TruePeakOfAnInterSamplePeakMatchesTheIdealReading)
{
    struct Case
    {
        double rate;
        int factor;
        double frequency;
        double phase;
        const char* label;
    };
    const Case cases[]{
        { 48000.0, 4, 12000.0, std::numbers::pi / 4.0, "fs/4 at 45 degrees, x4" },
        { 96000.0, 2, 24000.0, std::numbers::pi / 4.0, "fs/4 at 45 degrees, x2" },
        { 48000.0, 4, 997.0, 0.3, "997 Hz, x4" },
        { 48000.0, 4, 19000.0, 1.1, "19 kHz, x4" },
        { 44100.0, 2, 11025.0, std::numbers::pi / 4.0, "fs/4 at 45 degrees, x2 at 44.1 kHz" },
        { 44100.0, 4, 15000.0, 0.7, "15 kHz, x4 at 44.1 kHz" },
    };
    constexpr double amplitude = 0.5;
    constexpr std::size_t length = 16000;
    constexpr std::size_t transient = 1000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<float> input (length);
        for (std::size_t i = 0; i < length; ++i)
            input[i] = static_cast<float> (
                amplitude *
                std::sin (2.0 * std::numbers::pi * c.frequency * static_cast<double> (i) / c.rate + c.phase));

        Resampler up (static_cast<float> (c.rate), static_cast<float> (c.rate * c.factor), maxBlock);
        const auto output = streamThrough (up, input, 7);

        // Output j stands for the instant j / factor of the input.
        double reading = 0.0, ideal = 0.0, samplePeak = 0.0;
        for (std::size_t j = transient * static_cast<std::size_t> (c.factor); j < output.size(); ++j)
        {
            const double t = static_cast<double> (j) / c.factor;
            reading = std::max (reading, std::abs (static_cast<double> (output[j])));
            ideal = std::max (
                ideal, std::abs (amplitude * std::sin (2.0 * std::numbers::pi * c.frequency * t / c.rate + c.phase)));
            if (j % static_cast<std::size_t> (c.factor) == 0)
                samplePeak = std::max (samplePeak,
                                       std::abs (static_cast<double> (input[j / static_cast<std::size_t> (c.factor)])));
        }
        EXPECT_NEAR (20.0 * std::log10 (reading / ideal), 0.0, 0.001)
            << "sample peak " << 20.0 * std::log10 (samplePeak / amplitude) << " dB";
    }
}

TEST (Resampler, PassbandRippleAndStopbandAttenuation)
{
    for (int factor : { 2, 3, 4, 5, 6, 8 })
    {
        SCOPED_TRACE ("factor " + std::to_string (factor));

        // An impulse after the start-up lag brings out the upsampler's whole impulse response:
        // factor times the prototype, as it is stored and used.
        Resampler up (48000.0f, 48000.0f * static_cast<float> (factor), maxBlock);
        const auto response = streamThrough (up, kolu::test::makeImpulse (4 * m, m), 3);
        const int numTaps = 2 * factor * m + 1;
        ASSERT_GE (static_cast<int> (response.size()), numTaps);

        // Frequencies as fractions of the lower rate; the response is taken at the higher rate.
        auto gainDb = [&] (double fraction)
        { return kolu::test::upsamplerResponseGainDb (response, numTaps, factor, fraction); };

        double ripple = 0.0, stopband = -400.0;
        constexpr int points = 400;
        for (int i = 0; i <= points; ++i)
            ripple = std::max (ripple, std::abs (gainDb (ResamplingFilterDesign::passbandEdge * i / points)));
        const double stopbandEnd = factor / 2.0;
        for (int i = 0; i <= points * factor; ++i)
        {
            const double fraction = ResamplingFilterDesign::stopbandEdge +
                                    (stopbandEnd - ResamplingFilterDesign::stopbandEdge) * i / (points * factor);
            stopband = std::max (stopband, gainDb (fraction));
        }
        RecordProperty ("ripple_dB_x" + std::to_string (factor), std::to_string (ripple));
        RecordProperty ("stopband_dB_x" + std::to_string (factor), std::to_string (stopband));
        EXPECT_LT (ripple, 0.0001);
        EXPECT_LT (stopband, -130.0);
    }
}

TEST (Resampler, DownsamplerRejectsWhatWouldAlias)
{
    // Tones at the higher rate between the stopband edge and its Nyquist frequency must not come
    // back as aliases at the lower rate.
    constexpr double lowRate = 48000.0;
    constexpr std::size_t lowLength = 6000;
    for (int factor : { 2, 3, 4, 5, 6, 8 })
        for (double fraction : { ResamplingFilterDesign::stopbandEdge, 0.77, factor / 2.0 - 0.01 })
        {
            SCOPED_TRACE ("factor " + std::to_string (factor) + ", tone at " + std::to_string (fraction) + " fs");
            const auto tone = kolu::test::makeSine (lowRate * factor, fraction * lowRate, 1.0,
                                                    lowLength * static_cast<std::size_t> (factor));
            Resampler down (static_cast<float> (lowRate * factor), static_cast<float> (lowRate), maxBlock * factor);
            const auto output = streamThrough (down, tone, 11, maxBlock * factor);

            double energy = 0.0;
            for (std::size_t j = 1000; j < output.size(); ++j)
                energy += static_cast<double> (output[j]) * output[j];
            const double toneEnergy = 0.5 * static_cast<double> (output.size() - 1000);
            EXPECT_LT (10.0 * std::log10 (energy / toneEnergy + 1e-30), -130.0);
        }
}

TEST (Resampler, DownsamplerOutputIsThePrototypeCentredOnEveryRatioThInput)
{
    // Output n is the sum of h[t] x[n ratio + ratio m - t] over the prototype's taps h (the inputs
    // before the stream taken as silence), however the downsampler splits its filter into branches
    // and pairs them: every ratio it takes, odd and even, both filter shapes.
    const auto noise = kolu::test::makeWhiteNoise (6000, 1.0, 23u);
    for (int ratio : { 2, 3, 4, 5, 6, 7, 8, 16 })
        for (const auto& shape :
             { ResamplingFilterDesign::forListening, ResamplingFilterDesign::forTruePeakMeasurement })
        {
            SCOPED_TRACE ("ratio " + std::to_string (ratio) + ", half length " +
                          std::to_string (shape.halfLengthPerPhase));
            const auto h = ResamplingFilterDesign::designLowPass (ratio, shape);
            Resampler down (12000.0f * static_cast<float> (ratio), 12000.0f, maxBlock * ratio, shape);
            const auto output = streamThrough (down, noise, 17, maxBlock * ratio);
            ASSERT_FALSE (output.empty());

            const auto centre = static_cast<std::ptrdiff_t> (ratio * shape.halfLengthPerPhase);
            for (std::size_t n = 0; n < output.size(); ++n)
            {
                double expected = 0.0, magnitude = 0.0;
                for (std::ptrdiff_t t = 0; t < static_cast<std::ptrdiff_t> (h.size()); ++t)
                {
                    const std::ptrdiff_t i = static_cast<std::ptrdiff_t> (n) * ratio + centre - t;
                    if (i < 0 || i >= static_cast<std::ptrdiff_t> (noise.size()))
                        continue;
                    const double term = h[static_cast<std::size_t> (t)] * noise[static_cast<std::size_t> (i)];
                    expected += term;
                    magnitude += std::abs (term);
                }
                ASSERT_NEAR (output[n], expected, 1e-6 * magnitude) << "output " << n;
            }
        }
}

TEST (Resampler, EqualRatesPassTheInputUnchanged)
{
    Resampler same (48000.0f, 48000.0f, maxBlock);
    EXPECT_EQ (same.getDelayInSamples(), 0);
    const auto noise = kolu::test::makeWhiteNoise (10000, 1.0);
    EXPECT_EQ (streamThrough (same, noise, 5), noise);

    // Even built for empty blocks, the surplus store has room: equal rates never meet a queue
    // of capacity 0.
    Resampler forEmptyBlocks (48000.0f, 48000.0f, 0);
    float sample = 0.25f, out = 0.0f;
    EXPECT_EQ (forEmptyBlocks.process (&sample, &out, 1, 0), 0);
    EXPECT_EQ (forEmptyBlocks.process (nullptr, &out, 0, 1), 1);
    EXPECT_EQ (out, 0.25f);
}

TEST (Resampler, HowTheInputIsSplitDoesNotChangeTheOutput)
{
    // A downsampler keeps its inputs sorted by polyphase branch across calls, and a call may end in
    // the middle of a frame of `ratio` inputs; the stored inputs also move back to the front of
    // their buffers now and then. Every split must give the same samples as one long call.
    struct Case
    {
        float source, destination;
        const char* label;
    };
    const Case cases[]{
        { 192000.0f, 48000.0f, "x4 down" }, { 144000.0f, 48000.0f, "x3 down" }, { 220500.0f, 44100.0f, "x5 down" },
        { 176400.0f, 22050.0f, "x8 down" }, { 96000.0f, 48000.0f, "x2 down" },  { 48000.0f, 192000.0f, "x4 up" },
        { 44100.0f, 220500.0f, "x5 up" },   { 96000.0f, 192000.0f, "x2 up" },   { 22050.0f, 176400.0f, "x8 up" },
        { 12000.0f, 192000.0f, "x16 up" },
    };
    const auto noise = kolu::test::makeWhiteNoise (40000, 0.5, 21u);
    for (const auto& c : cases)
        for (const auto& shape :
             { ResamplingFilterDesign::forListening, ResamplingFilterDesign::forTruePeakMeasurement })
        {
            SCOPED_TRACE (std::string (c.label) + ", half length " + std::to_string (shape.halfLengthPerPhase));
            const int length = static_cast<int> (noise.size());
            Resampler whole (c.source, c.destination, length, shape);
            std::vector<float> expected (static_cast<std::size_t> (whole.getNumOutputsFor (length)));
            ASSERT_EQ (whole.process (noise.data(), expected.data(), length, static_cast<int> (expected.size())),
                       static_cast<int> (expected.size()));

            for (int maxBlockLength : { 1, 7, 600, 5000 })
            {
                SCOPED_TRACE ("blocks of 1 to " + std::to_string (maxBlockLength));
                Resampler split (c.source, c.destination, maxBlockLength, shape);
                EXPECT_EQ (streamThrough (split, noise, 13, maxBlockLength), expected);
            }
        }
}

// The upsampler's branches run in mirrored pairs over folded taps, several to a call, and are
// interleaved in registers for some ratios: whatever the ratio and the filter, output j must be the
// prototype (times the ratio) convolved with the input stuffed with zeros, its group delay removed,
// to within float rounding.
TEST (Resampler, UpsamplerOutputIsThePrototypeConvolvedWithTheZeroStuffedInput)
{
    const auto input = kolu::test::makeWhiteNoise (700, 0.9, 33u);
    for (int ratio = 2; ratio <= Resampler::maxRateRatio; ++ratio)
        for (const auto& shape :
             { ResamplingFilterDesign::forListening, ResamplingFilterDesign::forTruePeakMeasurement })
        {
            SCOPED_TRACE ("x" + std::to_string (ratio) + ", half length " + std::to_string (shape.halfLengthPerPhase));
            Resampler up (12000.0f, 12000.0f * static_cast<float> (ratio), maxBlock, shape);
            const auto output = streamThrough (up, input, 5u + static_cast<std::uint32_t> (ratio));
            const auto prototype = ResamplingFilterDesign::designLowPass (ratio, shape);
            const int centre = ratio * shape.halfLengthPerPhase;
            const int numInputs = static_cast<int> (input.size());
            ASSERT_EQ (output.size(), static_cast<std::size_t> ((numInputs - shape.halfLengthPerPhase) * ratio));

            for (int j = 0; j < static_cast<int> (output.size()); ++j)
            {
                // The inputs i whose stuffed position i * ratio lies within the prototype's reach of j + centre.
                double expected = 0.0, magnitude = 0.0;
                for (int i = std::max (0, (j - centre + ratio - 1) / ratio); i <= (j + 2 * centre) / ratio; ++i)
                {
                    const int tap = j + centre - i * ratio;
                    if (i >= numInputs || tap < 0 || tap >= static_cast<int> (prototype.size()))
                        continue;
                    const double term = ratio * prototype[static_cast<std::size_t> (tap)] * input[(std::size_t) i];
                    expected += term;
                    magnitude += std::abs (term);
                }
                ASSERT_NEAR (output[static_cast<std::size_t> (j)], expected, 1e-6 * magnitude + 1e-30)
                    << "output " << j;
            }
        }
}

TEST (Resampler, DelaysPerDirectionAndRatio)
{
    struct Case
    {
        float source, destination;
        int delay;
        const char* label;
    };
    const Case cases[]{
        { 48000.0f, 192000.0f, m, "x4 up: m input samples" },
        { 192000.0f, 48000.0f, 4 * m, "x4 down: 4 m oversampled samples" },
        { 48000.0f, 144000.0f, m, "x3 up" },
        { 144000.0f, 48000.0f, 3 * m, "x3 down" },
        { 44100.0f, 220500.0f, m, "x5 up" },
        { 220500.0f, 44100.0f, 5 * m, "x5 down" },
        { 22050.0f, 176400.0f, m, "x8 up" },
        { 176400.0f, 22050.0f, 8 * m, "x8 down" },
        { 96000.0f, 96000.0f, 0, "equal rates" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Resampler resampler (c.source, c.destination, maxBlock);
        EXPECT_EQ (resampler.getDelayInSamples(), c.delay);

        // The delay is the lag of the output count: n inputs give (n - delay) worth of outputs.
        const auto outputs = streamThrough (resampler, std::vector<float> (4000, 0.0f), 9);
        const int ratio = resampler.getRateRatio();
        const int expected =
            resampler.getIsUpsampling() ? (4000 - c.delay) * ratio : (4000 - c.delay + ratio - 1) / ratio;
        EXPECT_EQ (static_cast<int> (outputs.size()), expected);
    }
}

TEST (Resampler, RefusesRatesItCannotConvertExactly)
{
    struct Case
    {
        float source, destination;
        int maxInput;
        const char* label;
    };
    const Case cases[]{
        { 44100.0f, 48000.0f, 512, "44.1 to 48 kHz is not a whole ratio" },
        { 48000.0f, 72000.0f, 512, "ratio 1.5" },
        { 48000.0f, 0.0f, 512, "zero rate" },
        { -48000.0f, 96000.0f, 512, "negative rate" },
        { std::nanf (""), 96000.0f, 512, "rate not a number" },
        { 1000.0f, 32000.0f, 512, "ratio above the largest supported" },
        { 48000.0f, 96000.0f, -1, "negative block length" },
        { 48000.0f, 768000.0f, std::numeric_limits<int>::max() / 8, "block whose outputs overflow an int" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_THROW (Resampler (c.source, c.destination, c.maxInput), std::invalid_argument);
    }

    try
    {
        Resampler (44100.0f, 48000.0f, 512);
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_NE (std::string (e.what()).find ("not a whole number"), std::string::npos) << e.what();
    }
}

TEST (Resampler, RefusesFilterShapesItCannotDesign)
{
    struct Case
    {
        ResamplingFilterShape shape;
        const char* label;
    };
    const Case cases[]{
        { { 0, 0.45, 0.55 }, "no taps beside the centre" },
        { { 16, 0.55, 0.45 }, "passband above the stopband" },
        { { 16, 0.5, 0.5 }, "no transition band" },
        { { 16, 0.0, 0.55 }, "no passband" },
        { { 16, 0.45, 1.0 }, "stopband beyond the image of the passband" },
        { { 1 << 30, 0.45, 0.55 }, "more taps than the buffers' sizes can count" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_THROW (Resampler (48000.0f, 192000.0f, maxBlock, c.shape), std::invalid_argument);
        EXPECT_THROW (Resampler (48000.0f, 48000.0f, maxBlock, c.shape), std::invalid_argument);
    }
}

// Outputs held back by a small maxOutput must come out first, in order, at the next call: the
// stream is the same as with room for everything.
TEST (Resampler, SurplusOfMaxOutputZeroComesOutFirstAtTheNextCall)
{
    struct Case
    {
        float source, destination;
        const char* label;
    };
    const Case cases[]{
        { 48000.0f, 192000.0f, "up x4" },
        { 192000.0f, 48000.0f, "down x4" },
        { 48000.0f, 48000.0f, "equal rates" },
    };
    const auto noise = kolu::test::makeWhiteNoise (3 * maxBlock, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Resampler reference (c.source, c.destination, maxBlock);
        Resampler held (c.source, c.destination, maxBlock);
        std::vector<float> expected (static_cast<std::size_t> (3 * maxBlock * 4));
        const int numExpected =
            reference.process (noise.data(), expected.data(), 3 * maxBlock, static_cast<int> (expected.size()));
        expected.resize (static_cast<std::size_t> (numExpected));

        std::vector<float> output (expected.size() + 16, -7.0f);
        const int produced = held.getNumOutputsFor (maxBlock);
        EXPECT_EQ (held.process (noise.data(), output.data(), maxBlock, 0), 0);
        EXPECT_EQ (output[0], -7.0f);
        EXPECT_EQ (held.getNumSamplesInFifo(), produced);
        EXPECT_LE (produced, held.getFifoCapacity());

        // A partial call: some of the held samples, nothing new consumed.
        const int first = held.process (nullptr, output.data(), 0, 10);
        EXPECT_EQ (first, std::min (10, produced));
        const int rest = held.process (noise.data() + maxBlock, output.data() + first, 2 * maxBlock,
                                       static_cast<int> (output.size()) - first);
        EXPECT_EQ (held.getNumSamplesInFifo(), 0);
        output.resize (static_cast<std::size_t> (first + rest));
        EXPECT_EQ (output, expected);
    }
}

TEST (Resampler, ASurplusThatWouldNotFitIsRefusedAndNothingIsLost)
{
    Resampler reference (48000.0f, 192000.0f, 256);
    Resampler held (48000.0f, 192000.0f, 256);
    const auto noise = kolu::test::makeWhiteNoise (512, 0.5);
    std::vector<float> expected (4 * 512);
    expected.resize (static_cast<std::size_t> (reference.process (noise.data(), expected.data(), 512, 4 * 512)));

    std::vector<float> output (4 * 512);
    ASSERT_EQ (held.process (noise.data(), output.data(), 256, 0), 0);
    const int parked = held.getNumSamplesInFifo();

    try
    {
        held.process (noise.data() + 256, output.data(), 256, 0);
        ADD_FAILURE() << "no error for a surplus beyond the queue";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (
            e.what(),
            "Too many ouput samples received from resampling implementation, cannot fit into internal buffer");
    }
    EXPECT_EQ (held.getNumSamplesInFifo(), parked);

    // The refused block was not consumed: offering it again with room continues the stream.
    const int written = held.process (noise.data() + 256, output.data(), 256, static_cast<int> (output.size()));
    output.resize (static_cast<std::size_t> (written));
    EXPECT_EQ (output, expected);
}

TEST (Resampler, ClearStartsAgainLikeANewResampler)
{
    for (auto [source, destination] : { std::pair{ 48000.0f, 192000.0f }, std::pair{ 192000.0f, 48000.0f } })
    {
        SCOPED_TRACE (std::to_string (source) + " to " + std::to_string (destination));
        Resampler used (source, destination, maxBlock);
        Resampler fresh (source, destination, maxBlock);
        std::vector<float> scratch (4 * maxBlock);
        const auto noise = kolu::test::makeWhiteNoise (1000, 1.0, 77);
        used.process (noise.data(), scratch.data(), 300, 5); // leaves history and a surplus behind
        used.clear();
        EXPECT_EQ (used.getNumSamplesInFifo(), 0);

        const auto tones = passbandTones (3000);
        EXPECT_EQ (streamThrough (used, tones, 4), streamThrough (fresh, tones, 4));
    }
}

TEST (Resampler, ProcessAndClearNeverAllocate)
{
    const auto noise = kolu::test::makeWhiteNoise (4 * maxBlock, 0.5);
    std::vector<float> output (static_cast<std::size_t> (8 * 4 * maxBlock));
    for (auto [source, destination] : { std::pair{ 48000.0f, 192000.0f }, std::pair{ 192000.0f, 48000.0f },
                                        std::pair{ 22050.0f, 176400.0f }, std::pair{ 44100.0f, 44100.0f } })
    {
        SCOPED_TRACE (std::to_string (source) + " to " + std::to_string (destination));
        Resampler resampler (source, destination, 4 * maxBlock);
        KOLU_EXPECT_NO_ALLOCATION (resampler.process (noise.data(), output.data(), 4 * maxBlock, 0));
        KOLU_EXPECT_NO_ALLOCATION (
            resampler.process (noise.data(), output.data(), 4 * maxBlock, static_cast<int> (output.size())));
        KOLU_EXPECT_NO_ALLOCATION (resampler.clear());
    }
}

} // namespace resampler_test
