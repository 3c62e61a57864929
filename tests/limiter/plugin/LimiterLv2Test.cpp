#include "HistoryTruePeakBrickWallLimiter.h"

#include "limiter/processor/ReferenceTruePeak.h"
#include "resampling/Resampler.h"
#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace limiter_lv2_test
{
using namespace kolu;

namespace
{
using Channels = std::vector<std::vector<float>>;
const char* const limiterUri = "https://dravin.audio/plugins/kolu-limiter";

/** Runs the signal through the built plug-in in blocks, with a rolling transport (or a stopped one). */
Channels runPlugin (test::Lv2TestHost& host, const Channels& input, int blockSize, bool rolling = true)
{
    const auto length = input[0].size();
    Channels output (2, std::vector<float> (length));
    host.setTransport ({ rolling, 0, 120.0 });
    for (std::size_t start = 0; start < length; start += (std::size_t) blockSize)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) blockSize, length - start);
        const float* in[] = { input[0].data() + start, input[1].data() + start };
        float* out[] = { output[0].data() + start, output[1].data() + start };
        host.process (in, out, n);
    }
    return output;
}

double oversampledPeakDb (const Channels& channels, double rate, std::size_t from)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
    {
        const auto length = channel.size() - from;
        Resampler up ((float) rate, (float) rate * 8.0f, (int) length);
        std::vector<float> oversampled (length * 8);
        const int n = up.process (channel.data() + from, oversampled.data(), (int) length, (int) oversampled.size());
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (oversampled[(std::size_t) i]));
    }
    return 20.0 * std::log10 (peak);
}

/** The latency the plug-in reports on its latency port after a block; a missing or negative value
    fails the test instead of turning into a huge sample count. */
testing::AssertionResult readLatency (const test::Lv2TestHost& host, std::size_t& latency)
{
    const auto reported = host.getControl ("latency");
    if (!reported.has_value())
        return testing::AssertionFailure() << "the plug-in has no \"latency\" port";
    if (!(*reported >= 0.0f))
        return testing::AssertionFailure() << "the plug-in reports a latency of " << *reported;
    latency = static_cast<std::size_t> (*reported);
    return testing::AssertionSuccess();
}

int engineLatency (double rate)
{
    return HistoryTruePeakBrickWallLimiter ((float) rate, 512, 2, 8.0f, 4.0f, 50, 0).getLatencyInSamples();
}
} // namespace

TEST (LimiterLv2, AnImpulseArrivesExactlyAtTheReportedLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 32, 512, 4096 })
        {
            test::Lv2TestHost host (limiterUri, rate, blockSize, KOLU_LIMITER_LV2_BUNDLE);
            EXPECT_EQ (host.getName(), "Kolu Limiter");
            const auto impulse = test::makeImpulse (20000, 6000, 0.25f);
            const auto output = runPlugin (host, { impulse, impulse }, blockSize);
            std::size_t latency = 0;
            ASSERT_TRUE (readLatency (host, latency)) << rate << " Hz, blocks of " << blockSize;
            EXPECT_EQ ((int) latency, engineLatency (rate)) << rate;
            std::size_t loudest = 0;
            for (std::size_t i = 0; i < output[1].size(); ++i)
                if (std::abs (output[1][i]) > std::abs (output[1][loudest]))
                    loudest = i;
            EXPECT_EQ (loudest, 6000 + latency) << rate << " Hz, blocks of " << blockSize;
        }
}

TEST (LimiterLv2, KeepsProgrammeUnderTheCeilingAndQuietMaterialUnchanged)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto length = (std::size_t) (rate * 3);
        test::Lv2TestHost host (limiterUri, rate, 512, KOLU_LIMITER_LV2_BUNDLE);
        const Channels noise{ test::makePinkNoise (length, test::decibelsToGain (12.0)),
                              test::makePinkNoise (length, test::decibelsToGain (12.0), 3) };
        const auto limited = runPlugin (host, noise, 512);
        const auto peak = oversampledPeakDb (limited, rate, (std::size_t) rate / 10);
        EXPECT_LE (peak, 0.1) << rate << " Hz: the default threshold is 0 dBFS";
        const auto in = test::measureReference (noise, rate);
        const auto out = test::measureReference (limited, rate);
        EXPECT_GE (out.loudness, in.loudness - std::max (0.0, in.truePeakDb) - 1.0) << rate;

        test::Lv2TestHost quietHost (limiterUri, rate, 512, KOLU_LIMITER_LV2_BUNDLE);
        const auto tone = test::makeSine (rate, 0.3 * rate / 4, test::decibelsToGain (-0.6), length);
        const auto passed = runPlugin (quietHost, { tone, tone }, 512);
        std::size_t latency = 0;
        ASSERT_TRUE (readLatency (quietHost, latency)) << rate;
        double worst = 0.0;
        for (std::size_t i = 2000; i + latency < length; ++i)
            worst = std::max (worst, (double) std::abs (passed[0][i + latency] - tone[i]));
        EXPECT_LT (20.0 * std::log10 (worst + 1e-30), -90.0) << rate;
    }
}

// Under the threshold the limiter applies no gain, but the signal still goes up to the oversampled rate and back:
// the output is the delayed input within the rounding of those filters, not bit for bit. The README states the
// bound this holds to: every sample within 120 dB below the material's peak, across the band, levels, block
// lengths and a stopped transport. The tones are faded in: one switched on at full level is a step, which rings
// in any band-limited path.
TEST (LimiterLv2, MaterialUnderTheThresholdPassesWithinTheStatedBound)
{
    constexpr double boundBelowPeakDb = -120.0;
    struct Case
    {
        double rate, frequency, levelDb;
        bool rolling;
        int block;
    };
    const Case cases[] = {
        { 48000.0, 997.0, -6.0, true, 512 },   { 48000.0, 997.0, -6.0, false, 512 },
        { 48000.0, 997.0, -6.0, true, 1024 },  { 48000.0, 997.0, -6.0, true, 93 },
        { 48000.0, 60.0, -6.0, true, 512 },    { 48000.0, 6000.0, -6.0, true, 512 },
        { 48000.0, 15000.0, -6.0, true, 512 }, { 48000.0, 19000.0, -6.0, true, 512 },
        { 48000.0, 997.0, -40.0, true, 512 },  { 44100.0, 997.0, -1.0, true, 512 },
        { 44100.0, 18000.0, -6.0, true, 512 }, { 96000.0, 997.0, -6.0, true, 512 },
        { 96000.0, 30000.0, -6.0, true, 512 },
    };
    for (const auto& c : cases)
    {
        const auto label = std::to_string ((int) c.rate) + " Hz rate, " + std::to_string ((int) c.frequency) +
                           " Hz at " + std::to_string ((int) c.levelDb) + " dBFS, blocks of " +
                           std::to_string (c.block) + (c.rolling ? "" : ", transport stopped");
        const auto length = (std::size_t) c.rate * 3;
        test::Lv2TestHost host (limiterUri, c.rate, c.block, KOLU_LIMITER_LV2_BUNDLE);
        const auto amplitude = test::decibelsToGain (c.levelDb);
        // Faded in over 50 ms: a tone switched on at full level has a step's whole spectrum, which no band-limited
        // path passes unchanged.
        auto tone = test::makeSine (c.rate, c.frequency, amplitude, length);
        const auto fade = (std::size_t) (c.rate * 0.05);
        for (std::size_t i = 0; i < fade; ++i)
            tone[i] *= (float) (0.5 - 0.5 * std::cos (std::numbers::pi * (double) i / (double) fade));
        const auto passed = runPlugin (host, { tone, tone }, c.block, c.rolling);
        std::size_t latency = 0;
        ASSERT_TRUE (readLatency (host, latency)) << label;
        double worst = 0.0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i + latency < length; ++i)
        {
            const double difference = std::abs (passed[0][i + latency] - tone[i]);
            worst = std::max (worst, difference);
            differing += difference > 0.0 ? 1u : 0u;
        }
        const double worstBelowPeakDb = 20.0 * std::log10 (worst / amplitude + 1e-30);
        EXPECT_LE (worstBelowPeakDb, boundBelowPeakDb) << label;
        std::printf ("%s: %zu of %zu samples differ, by at most %.1f dB below the peak\n", label.c_str(), differing,
                     length - latency, worstBelowPeakDb);
    }
}
} // namespace limiter_lv2_test
