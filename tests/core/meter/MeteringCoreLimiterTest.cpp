#include "meter/MeteringCore.h"

#include "core/meter/MeteringCoreHelpers.h"
#include "core/simd/ActiveLevels.h"
#include "limiting/LimitingLatency.h"
#include "resampling/Resampler.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>

namespace metering_core_limiter_test
{

using namespace kolu;

namespace
{
using namespace kolu::test;

constexpr float plusInfinity = std::numeric_limits<float>::infinity();
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Three sines well inside the audio band: what the resamplers pass unchanged.
std::vector<float> bandLimited (std::size_t length, double rate = 48000.0, double amplitude = 0.3)
{
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        out[i] = static_cast<float> (amplitude * (std::sin (2.0 * std::numbers::pi * 997.0 * t) +
                                                  std::sin (2.0 * std::numbers::pi * 5003.0 * t + 0.3) +
                                                  std::sin (2.0 * std::numbers::pi * 11111.0 * t + 1.1)));
    }
    return out;
}

/** Feeds the stream in blocks of the given length, flipping the requested limiter state at the
    first block boundary at or after each toggle position, and returns the output of every channel. */
std::vector<std::vector<float>> feedWithToggles (MeteringCore& core, const std::vector<std::vector<float>>& input,
                                                 int blockLength, std::vector<std::size_t> toggles)
{
    std::vector<std::vector<float>> output (input.size());
    std::vector<std::vector<float>> block (input.size());
    std::vector<float*> pointers (input.size());
    std::size_t nextToggle = 0;
    for (std::size_t start = 0; start < input[0].size();)
    {
        if (nextToggle < toggles.size() && start >= toggles[nextToggle])
        {
            core.limiterActive = !core.limiterActive;
            ++nextToggle;
        }
        const auto n = std::min (static_cast<std::size_t> (blockLength), input[0].size() - start);
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            block[c].assign (input[c].begin() + static_cast<std::ptrdiff_t> (start),
                             input[c].begin() + static_cast<std::ptrdiff_t> (start + n));
            pointers[c] = block[c].data();
        }
        const int written = core.ProcessBlock (static_cast<int> (n), pointers.data());
        for (std::size_t c = 0; c < input.size(); ++c)
            output[c].insert (output[c].end(), block[c].begin(), block[c].begin() + written);
        start += n;
    }
    return output;
}

// Number of changes between "no value" (+infinity, bypass) and a value (limiting) in a sequence of
// gain-reduction results.
int countStateChanges (const std::vector<HistoryValue>& values)
{
    int changes = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if ((values[i].value == plusInfinity) != (values[i - 1].value == plusInfinity))
            ++changes;
    return changes;
}

TEST (MeteringCoreLimiter, LatencyIsTheLimitingChainsAndTheOutputStartsThatLate)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        CoreSettings settings;
        settings.sampleRate = rate;
        settings.limiter = limiterOn (20.0f);
        auto core = makeCore (settings);
        const int factor = core->oversamplingFactor;
        Resampler up (rate, rate * static_cast<float> (factor), 16);
        Resampler down (rate * static_cast<float> (factor), rate, 16);
        const int latency = limitingLatencyInSamples (up, core->limiter->lookAheadSamples, down);
        EXPECT_EQ (core->getLatencyInSamples(), latency);

        const auto input = bandLimited (20000, rate);
        const auto output = feed (*core, onChannels (input, 2), { 333 });
        ASSERT_EQ (output[0].size(), input.size() - static_cast<std::size_t> (latency));
    }
}

TEST (MeteringCoreLimiter, TransparentLimitingMatchesTheDelayedInputAcrossSwitches)
{
    // With a ceiling no sample reaches, the limited and the bypassed path carry the same audio:
    // every switch, in either direction and for any host block size, must be inaudible.
    const std::size_t length = 48000 * 3;
    const auto input = bandLimited (length);
    std::vector<std::size_t> toggles;
    for (std::size_t at = 9000; at < length - 20000; at += 13000)
        toggles.push_back (at);

    for (bool startActive : { false, true })
        for (int blockLength : { 1, 16, 32, 64, 500, 512, 4096 })
        {
            SCOPED_TRACE ("block " + std::to_string (blockLength) +
                          (startActive ? ", limiting first" : ", bypass first"));
            CoreSettings settings;
            settings.limiter = limiterOn (20.0f, startActive);
            settings.maxBlockSize = blockLength; // buffers sized for exactly the blocks given
            auto core = makeCore (settings);
            const auto latency = static_cast<std::size_t> (core->getLatencyInSamples());
            const auto output = feedWithToggles (*core, onChannels (input, 2), blockLength, toggles);
            ASSERT_EQ (output[1].size(), length - latency);

            double worst = 0.0;
            std::size_t worstAt = 0;
            for (std::size_t j = 2048; j < output[1].size(); ++j)
            {
                const double difference = std::abs (output[1][j] - input[j]);
                if (difference > worst)
                {
                    worst = difference;
                    worstAt = j;
                }
            }
            EXPECT_LT (worst, 1.0e-3) << "at output sample " << worstAt;

            // Every switch was carried out, small blocks included.
            EXPECT_EQ (countStateChanges (drain (core->gainReductionQueue)), static_cast<int> (toggles.size()));
        }
}

TEST (MeteringCoreLimiter, KeepsTheTruePeakOfTheOutputUnderTheCeiling)
{
    const float ceiling = -1.0f;
    CoreSettings settings;
    settings.limiter = limiterOn (ceiling);
    auto core = makeCore (settings);
    const auto loud = bandLimited (48000 * 3, 48000.0, 0.6); // peaks near +4.5 dBFS
    const auto output = feed (*core, onChannels (loud, 2), { 512 });

    // Measure the output's true peak independently, four times oversampled.
    Resampler up (48000.0f, 192000.0f, static_cast<int> (output[0].size()));
    std::vector<float> oversampled (output[0].size() * 4);
    const int numOversampled = up.process (output[0].data(), oversampled.data(), static_cast<int> (output[0].size()),
                                           static_cast<int> (oversampled.size()));
    float peak = 0.0f;
    for (int i = 0; i < numOversampled; ++i)
        peak = std::max (peak, std::abs (oversampled[(std::size_t) i]));
    EXPECT_LE (20.0f * std::log10 (peak), ceiling + 0.1f);
    EXPECT_GT (20.0f * std::log10 (peak), ceiling - 1.0f) << "limited, not silenced";

    const auto reduction = drain (core->gainReductionQueue);
    ASSERT_FALSE (reduction.empty());
    EXPECT_GT (reduction.back().value, 3.0f);
    for (const auto& v : drain (core->truePeakQueue))
        EXPECT_LE (v.value, ceiling + 0.1f) << v.position;
}

// Sines high enough in the band peak between the oversampled samples the limiter sees; at 96 kHz,
// oversampled only twice, a sixth of the rate came out 0.25 dB over the ceiling. A sine from the
// very first sample the chain takes came out up to 0.2 dB over it at 44.1 kHz.
TEST (MeteringCoreLimiter, KeepsThePeaksBetweenTheOversampledSamplesUnderTheCeiling)
{
    const float ceiling = -1.0f;
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (const double divisor : { 4.0, 6.0, 2.5 })
            for (const auto silence : { static_cast<std::size_t> (rate / 20), std::size_t{ 0 } })
            {
                SCOPED_TRACE (silence == 0 ? "from the first sample" : "after 50 ms of silence");
                CoreSettings settings;
                settings.sampleRate = rate;
                settings.limiter = limiterOn (ceiling);
                auto core = makeCore (settings);
                // Silence, then the sine 6 dB over full scale starting at 45 degrees.
                const auto length = static_cast<std::size_t> (rate);
                std::vector<float> sine (length, 0.0f);
                for (std::size_t i = silence; i < length; ++i)
                    sine[i] =
                        static_cast<float> (2.0 * std::sin (2.0 * std::numbers::pi * static_cast<double> (i) / divisor +
                                                            std::numbers::pi / 4));
                const auto output = feed (*core, onChannels (sine, 2), { 512 });

                Resampler up (rate, rate * 8.0f, static_cast<int> (output[0].size()));
                std::vector<float> oversampled (output[0].size() * 8);
                const int numOversampled = up.process (output[0].data(), oversampled.data(),
                                                       static_cast<int> (output[0].size()), (int) oversampled.size());
                float peak = 0.0f;
                for (int i = 0; i < numOversampled; ++i)
                    peak = std::max (peak, std::abs (oversampled[(std::size_t) i]));
                EXPECT_LE (20.0f * std::log10 (peak), ceiling + 0.1f) << rate << " Hz, rate / " << divisor;
                EXPECT_GT (20.0f * std::log10 (peak), ceiling - 1.0f) << rate << " Hz, rate / " << divisor;
            }
}

TEST (MeteringCoreLimiter, SwitchingOffKeepsLimitingForTheDelayThenFadesToTheDelayedInput)
{
    const float ceiling = -6.0f;
    CoreSettings settings;
    settings.limiter = limiterOn (ceiling);
    settings.maxBlockSize = 64;
    auto core = makeCore (settings);
    const auto latency = static_cast<std::size_t> (core->getLatencyInSamples());
    const auto input = bandLimited (48000 * 2, 48000.0, 0.4);
    const std::size_t switchAt = 48000;
    const auto output = feedWithToggles (*core, onChannels (input, 2), 64, { switchAt });
    ASSERT_EQ (output[0].size(), input.size() - latency);

    // Output sample j is input sample j. The switch starts when the input reaches switchAt, i.e.
    // at output sample switchAt - latency; limiting stays for the whole delay length after it.
    const std::size_t switchOutput = switchAt - latency;
    float limitedPeak = 0.0f;
    for (std::size_t j = switchOutput - 4800; j < switchOutput + latency; ++j)
        limitedPeak = std::max (limitedPeak, std::abs (output[0][j]));
    EXPECT_LE (20.0f * std::log10 (limitedPeak), ceiling + 0.5f);

    const std::size_t fadeEnd = switchOutput + latency + 64 + 960;
    for (std::size_t j = fadeEnd; j < output[0].size(); ++j)
        ASSERT_EQ (output[0][j], input[j]) << "unlimited and sample-exact from " << fadeEnd << ", at " << j;
}

TEST (MeteringCoreLimiter, LoudnessTruePeakAndRmsShareOneTimeline)
{
    // While the chain fills, only valid output samples are weighted: loudness results must stand
    // at the same positions with the limiter as without it and read the same for a transparent
    // ceiling.
    const auto input = onChannels (bandLimited (48000 * 2), 2);
    CoreSettings plain;
    CoreSettings limited;
    limited.limiter = limiterOn (20.0f);
    auto reference = makeCore (plain);
    auto core = makeCore (limited);
    feed (*reference, input, { 700 });
    feed (*core, input, { 700 });

    const auto latency = static_cast<unsigned long long> (core->getLatencyInSamples());
    for (auto queue : { &MeteringCore::momentaryQueue, &MeteringCore::shortTermQueue, &MeteringCore::truePeakQueue,
                        &MeteringCore::rmsQueue })
    {
        const auto expected = drain ((*reference).*queue);
        const auto values = drain ((*core).*queue);
        ASSERT_FALSE (values.empty());
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            ASSERT_LT (i, expected.size());
            EXPECT_EQ (values[i].position, expected[i].position);
            EXPECT_NEAR (values[i].value, expected[i].value, 0.01f) << "at " << values[i].position;
            EXPECT_EQ (values[i].isCompleteWindow, expected[i].isCompleteWindow);
        }
        EXPECT_GE (values.back().position + latency + 4800u, 96000u) << "every result up to the latency came out";
    }
}

TEST (MeteringCoreLimiter, AJumpRestartsTheChainWithoutOldAudio)
{
    CoreSettings settings;
    settings.limiter = limiterOn (-1.0f);
    auto core = makeCore (settings);
    const int latency = core->getLatencyInSamples();
    feed (*core, onChannels (bandLimited (48000, 48000.0, 0.6), 2), { 512 });
    drainAll (*core);

    ASSERT_TRUE (core->SetCurrentProcessBlockPosition (480000));
    const auto output = feed (*core, onChannels (std::vector<float> (48000, 0.0f), 2), { 512 });
    EXPECT_EQ (output[0].size(), 48000u - static_cast<std::size_t> (latency)) << "the latency warms up again";
    for (float x : output[0])
        ASSERT_EQ (x, 0.0f) << "no audio from before the jump";

    for (auto* queue : { &core->momentaryQueue, &core->shortTermQueue, &core->truePeakQueue, &core->rmsQueue })
        for (const auto& v : drain (*queue))
        {
            EXPECT_EQ (v.value, minusInfinity) << v.position;
            EXPECT_GT (v.position, 480000u);
        }
    for (const auto& v : drain (core->gainReductionQueue))
        EXPECT_EQ (v.value, 0.0f) << v.position;
}

// While limiting, true peak is read from the limited signal and gain reduction from its gains,
// which leave the limiter together: both are cut into the same 20 ms blocks, so each gain-reduction
// reading comes in the same call and at the same position as the true-peak reading of its block,
// whatever the call lengths and across a jump. A block keeps only its own gains: once loud audio
// has been released, the readings are exactly 0 again.
TEST (MeteringCoreLimiter, GainReductionBlocksAreTheTruePeakBlocksAcrossOddCallsAndAJump)
{
    CoreSettings settings;
    settings.limiter = limiterOn (-1.0f);
    auto core = makeCore (settings);
    const std::vector<int> callLengths{ 1000, 17, 4096, 960, 1, 3839, 0, 2880, 5, 511 };
    const auto loud = makePinkNoise (48000 * 4, 1.0);
    const auto quiet = bandLimited (48000 * 4, 48000.0, 0.05);

    struct Reading
    {
        std::size_t call;
        unsigned long long position;
        bool operator== (const Reading&) const = default;
    };
    std::vector<Reading> truePeaks, reductions;
    std::vector<float> reductionValues;

    std::size_t loudUsed = 0, quietUsed = 0;
    std::vector<float> left, right;
    for (std::size_t call = 0; call < 200; ++call)
    {
        if (call == 60)
        {
            ASSERT_TRUE (core->SetCurrentProcessBlockPosition (960123));
        }
        // Loud, then quiet for the rest.
        const bool isLoud = call < 90;
        const auto& source = isLoud ? loud : quiet;
        auto& used = isLoud ? loudUsed : quietUsed;
        const auto n = static_cast<std::size_t> (callLengths[call % callLengths.size()]);
        ASSERT_LE (used + n, source.size());
        left.assign (source.begin() + (std::ptrdiff_t) used, source.begin() + (std::ptrdiff_t) (used + n));
        right = left;
        used += n;
        float* channels[]{ left.data(), right.data() };
        core->ProcessBlock (static_cast<int> (n), channels);

        for (const auto& v : drain (*core->channelTruePeakQueues[0]))
            truePeaks.push_back ({ call, v.position });
        for (const auto& v : drain (*core->channelGainReductionQueues[0]))
        {
            reductions.push_back ({ call, v.position });
            reductionValues.push_back (v.value);
        }
    }

    ASSERT_GT (reductions.size(), 100u);
    EXPECT_EQ (reductions, truePeaks);
    EXPECT_GT (*std::max_element (reductionValues.begin(), reductionValues.end()), 1.0f) << "the loud part was limited";
    for (std::size_t k = reductionValues.size() - 20; k < reductionValues.size(); ++k)
        EXPECT_EQ (reductionValues[k], 0.0f) << "reading " << k;
}

// One gain serves every channel, so every channel reads the same gain reduction, the overall one,
// however loud its own audio is: across call lengths that cut the 20 ms blocks into stretches and
// across switches between limiting and bypass.
TEST (MeteringCoreLimiter, EveryChannelReadsTheOneGainReduction)
{
    CoreSettings settings;
    settings.limiter = limiterOn (-1.0f);
    settings.layout = L_R_C_Ls_Rs_LFE;
    auto core = makeCore (settings);
    const std::size_t length = 48000 * 3;
    std::vector<std::vector<float>> input;
    for (int c = 0; c < 6; ++c)
        input.push_back (c == 2 ? makePinkNoise (length, 1.0, 11) : bandLimited (length, 48000.0, 0.02 * (c + 1)));
    feedWithToggles (*core, input, 1001, { 48000, 72000 });

    const auto overall = drain (core->gainReductionQueue);
    ASSERT_GT (overall.size(), 100u);
    float largest = 0.0f;
    for (const auto& v : overall)
        if (v.value != plusInfinity)
            largest = std::max (largest, v.value);
    EXPECT_GT (largest, 1.0f) << "the loud channel was limited";
    for (std::size_t c = 0; c < 6; ++c)
    {
        const auto readings = drain (*core->channelGainReductionQueues[c]);
        ASSERT_EQ (readings.size(), overall.size()) << "channel " << c;
        for (std::size_t k = 0; k < readings.size(); ++k)
        {
            ASSERT_EQ (readings[k].position, overall[k].position) << "channel " << c << ", reading " << k;
            ASSERT_EQ (readings[k].value, overall[k].value) << "channel " << c << ", reading " << k;
        }
    }
}

TEST (MeteringCoreLimiter, BypassReportsNoGainReduction)
{
    CoreSettings settings;
    settings.limiter = limiterOn (-1.0f, false);
    auto core = makeCore (settings);
    const auto input = bandLimited (48000, 48000.0, 0.6);
    const auto output = feed (*core, onChannels (input, 2), { 512 });
    ASSERT_EQ (output[0].size(), input.size() - static_cast<std::size_t> (core->getLatencyInSamples()));
    for (std::size_t j = 0; j < output[0].size(); ++j)
        ASSERT_EQ (output[0][j], input[j]) << "bypass: the input delayed by the latency";
    const auto reduction = drain (core->gainReductionQueue);
    ASSERT_FALSE (reduction.empty());
    for (const auto& v : reduction)
        EXPECT_EQ (v.value, plusInfinity);
}

// Every instruction-set level runs the whole limiting chain (resamplers, inter-sample detector, limiter) and the
// meter with kernels of its own. Their rounding differs, never their decisions: the output of every level must
// be the baseline's within a few single-precision steps, at 44.1, 48 and 96 kHz, on loud noise bursts, a
// sine near the top of the band and clicks, in blocks of uneven lengths.
TEST (MeteringCoreLimiter, EveryLevelLimitsAsTheBaseline)
{
    const auto levels = kolu::test::activeLevels();
    if (levels.size() < 2)
        GTEST_SKIP() << "only the baseline level runs here";

    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        const auto length = static_cast<std::size_t> (rate * 1.5f);
        auto left = makeWhiteNoise (length, 2.0, 3u);
        auto right = makeSine (rate, 0.45 * rate / 2.0, 1.4, length);
        for (std::size_t i = 0; i < length; ++i)
        {
            const bool quiet = (i / 9000) % 3 == 1;
            left[i] *= quiet ? 0.01f : 1.0f;
            if (i % 7001 == 100)
                right[i] = -3.0f;
        }
        const std::vector<std::vector<float>> input{ left, right };

        std::vector<std::vector<std::vector<float>>> outputs;
        for (const auto level : levels)
        {
            simd::ThreadLevelLimit limit (level);
            CoreSettings settings;
            settings.limiter = limiterOn (-1.0f);
            settings.sampleRate = rate;
            auto core = makeCore (settings);
            outputs.push_back (feed (*core, input, { 512, 37, 1000, 4096 }));
        }
        for (std::size_t l = 1; l < levels.size(); ++l)
        {
            double largest = 0.0;
            for (std::size_t c = 0; c < 2; ++c)
            {
                ASSERT_EQ (outputs[l][c].size(), outputs[0][c].size());
                for (std::size_t i = 0; i < outputs[0][c].size(); ++i)
                    largest = std::max (largest, (double) std::abs (outputs[l][c][i] - outputs[0][c][i]));
            }
            std::cout << "largest output difference at " << simd::nameOf (levels[l]) << " from the baseline, " << rate
                      << " Hz: " << largest << "\n";
            EXPECT_LE (largest, 1.0e-5) << simd::nameOf (levels[l]) << ", " << rate << " Hz";
        }
    }
}
} // namespace

} // namespace metering_core_limiter_test
