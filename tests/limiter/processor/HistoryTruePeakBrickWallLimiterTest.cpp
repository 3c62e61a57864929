/*
 * Tests HistoryTruePeakBrickWallLimiter directly: its choice of oversampling factor, its refusal
 * of rates, block sizes and channel counts it cannot handle, and its output. ProcessBlock limits
 * in place and returns how many limited samples sit at the end of the block. runEngine uses that
 * count to rebuild the stream a host hears, with zeros where the chain still holds samples back.
 * Ceiling checks measure an eight-times oversampled peak; quiet tones are compared with the input
 * delayed by getLatencyInSamples. A worker thread files true peak, gain reduction and threshold
 * into 20 ms history slots, which waitForIndex polls, and a worker failure stays with its own
 * engine while the audio goes on.
 */
#include "HistoryTruePeakBrickWallLimiter.h"

#include "limiter/processor/ReferenceTruePeak.h"
#include "support/AllocationGuard.h"
#include "support/ErrorText.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace history_true_peak_brick_wall_limiter_test
{
using namespace kolu;

namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr float lookAheadMs = 8.0f;
constexpr float averagingMs = 4.0f;
// Display window in ms: with 20 ms history slots, the history test expects truePeakDisplay to hold
// three values.
constexpr unsigned short displayUpdateMs = 50;
// The value expected for peaks below the history's floor, which are stored as silence.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// start is the engine's start position, 96000 in the positions test; every other engine starts at
// 0.
std::unique_ptr<HistoryTruePeakBrickWallLimiter> makeEngine (float rate, int blockSize, int channels = 2,
                                                             unsigned long long start = 0)
{
    return std::make_unique<HistoryTruePeakBrickWallLimiter> (rate, blockSize, channels, lookAheadMs, averagingMs,
                                                              displayUpdateMs, start);
}

/** Runs the whole signal through the engine in blocks and returns the output stream as a host
    hears it: each block's limited samples at its end, the samples the chain still holds back
    as zeros before them. */
Channels runEngine (HistoryTruePeakBrickWallLimiter& engine, const Channels& input, int blockSize)
{
    const auto numChannels = input.size();
    const auto total = input[0].size();
    // Zero-filled, so any samples the engine has not yet produced read as silence.
    Channels output (numChannels, std::vector<float> (total, 0.0f));
    Channels block (numChannels, std::vector<float> ((std::size_t) blockSize));
    std::vector<float*> pointers;
    for (auto& channel : block)
        pointers.push_back (channel.data());

    for (std::size_t start = 0; start < total; start += (std::size_t) blockSize)
    {
        // The last block may be shorter than blockSize.
        const auto n = std::min<std::size_t> ((std::size_t) blockSize, total - start);
        for (std::size_t c = 0; c < numChannels; ++c)
            std::copy_n (input[c].begin() + (long) start, n, block[c].begin());
        // The produced samples go to the end of the block's span. For example, the first
        // 512-sample block with latency L yields 512 - L samples, written from output[L] on, so
        // the stream is delayed by exactly L.
        const auto produced = (std::size_t) engine.ProcessBlock ((int) n, pointers.data());
        for (std::size_t c = 0; c < numChannels; ++c)
            std::copy_n (block[c].begin(), produced, output[c].begin() + (long) (start + n - produced));
    }
    return output;
}

Channels stereo (const std::vector<float>& left, const std::vector<float>& right) { return { left, right }; }

/** A sine at rate / divisor starting at 45 degrees: its samples miss the crests, so its true peak
    lies well above its sample peak. */
std::vector<float> offGridSine (double divisor, double amplitude, std::size_t length)
{
    // The 45-degree phase keeps the samples off the crests, so at a quarter of the rate every
    // sample is about 0.707 of the amplitude.
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<float> (amplitude *
                                     std::sin (2.0 * std::numbers::pi * (double) i / divisor + std::numbers::pi / 4));
    return out;
}

/** The largest true peak of the channels from the given sample on, in dBTP, eight times oversampled
    by the core's listening filter (libebur128's shorter interpolator over-reads wideband material).
    The whole stream is oversampled: an interpolator started in the middle of a loud signal would
    ring at its abrupt start and read peaks the signal does not have. */
double oversampledPeakDb (const Channels& channels, double rate, std::size_t from)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
    {
        const auto length = channel.size();
        // A fresh resampler per channel, run over the channel's whole length.
        Resampler up ((float) rate, (float) rate * 8.0f, (int) length);
        std::vector<float> oversampled (length * 8);
        const int n = up.process (channel.data(), oversampled.data(), (int) length, (int) oversampled.size());
        // Skips `from` input samples, which are from * 8 oversampled ones.
        for (auto i = from * 8; i < (std::size_t) n; ++i)
            peak = std::max (peak, std::abs (oversampled[i]));
    }
    // All-silent channels give log10(0), which is minus infinity.
    return 20.0 * std::log10 (peak);
}

/** Waits until the worker has filed a value at the given index of the history, or gives up after 10 s. */
bool waitForIndex (const SectorisedHistoryVector& history, unsigned long long index)
{
    // 1000 polls of 10 ms each; positive infinity marks an unfiled slot, whereas silence is stored
    // as minus infinity.
    for (int i = 0; i < 1000; ++i)
    {
        if (history.readValue (index) != std::numeric_limits<float>::infinity())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

void setCeiling (HistoryTruePeakBrickWallLimiter& engine, double ceiling) { engine.SetCeilingDb (ceiling); }
} // namespace

TEST (HistoryTruePeakBrickWallLimiter, OversamplesEachRateToAtLeast192kHz)
{
    struct Case
    {
        float rate;
        int factor;
    };
    // The expected factors stop at 8: 22050 and 16000 Hz stay under 192 kHz even at 8, while 44100
    // needs 5 because 4 gives only 176400.
    for (const auto& c : { Case{ 44100, 5 }, Case{ 48000, 4 }, Case{ 88200, 3 }, Case{ 96000, 2 }, Case{ 176400, 2 },
                           Case{ 192000, 1 }, Case{ 32000, 6 }, Case{ 22050, 8 }, Case{ 16000, 8 } })
    {
        auto engine = makeEngine (c.rate, 512);
        EXPECT_EQ (engine->oversamplingFactor, c.factor) << c.rate;
        // sampleRate holds the oversampled rate, not the host's.
        EXPECT_FLOAT_EQ (engine->sampleRate, c.rate * (float) c.factor) << c.rate;
        EXPECT_GT (engine->getLatencyInSamples(), 0) << c.rate;
    }
}

TEST (HistoryTruePeakBrickWallLimiter, RefusesWhatItCannotFileOnTheHistoryGrid)
{
    struct Case
    {
        float rate;
        int block, channels;
        const char* error;
    };
    // 11025 Hz gives 220.5 samples per 20 ms and 44110 Hz gives 882.2; zero and NaN get the same
    // message.
    const char* rateError = "The sample rate must give a whole number of samples per 20 ms (a multiple of 50 Hz)";
    for (const auto& c :
         { Case{ 11025, 512, 2, rateError }, Case{ 44110, 512, 2, rateError }, Case{ 0, 512, 2, rateError },
           Case{ std::numeric_limits<float>::quiet_NaN(), 512, 2, rateError },
           Case{ 48000, 0, 2, "The limiter needs a block size of at least one sample" },
           Case{ 48000, 512, 0, "The limiter needs at least one channel" } })
        EXPECT_EQ (test::errorOf ([&] { makeEngine (c.rate, c.block, c.channels); }), c.error) << c.rate;
}

TEST (HistoryTruePeakBrickWallLimiter, ImpulseArrivesExactlyAtTheLatency)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (int blockSize : { 32, 512, 4096 })
        {
            auto engine = makeEngine (rate, blockSize, 2);
            setCeiling (*engine, 0.0);
            // The impulse is 0.25, under the 0 dB ceiling, so it passes unchanged and its peak
            // lands exactly on at + latency.
            const std::size_t at = 3000;
            const auto impulse = test::makeImpulse (20000, at, 0.25f);
            const auto output = runEngine (*engine, stereo (impulse, impulse), blockSize);

            const auto latency = (std::size_t) engine->getLatencyInSamples();
            std::size_t loudest = 0;
            for (std::size_t i = 0; i < output[0].size(); ++i)
                if (std::abs (output[0][i]) > std::abs (output[0][loudest]))
                    loudest = i;
            EXPECT_EQ (loudest, at + latency) << rate << " Hz, blocks of " << blockSize;
            EXPECT_NEAR (output[1][at + latency], 0.25f, 0.01f) << rate << " Hz, blocks of " << blockSize;
        }
}

namespace
{
struct CeilingCase
{
    float rate;
    double ceiling;
    int curve;
    bool autoRelease;
};

/** Pink noise 12 dB over full scale, and sines at a quarter and a sixth of the rate starting at 45
    degrees, 6 dB over full scale, limited by one engine each from its first sample, and again
    from the first sample after a reset. The output counts from its first sample: the abrupt
    onset rang up to 0.2 dB over the ceiling while only the samples and the points between
    them were held under it. */
void expectTruePeakUnderTheCeiling (const CeilingCase& c)
{
    // Two seconds at the engine's rate.
    const auto length = (std::size_t) (c.rate * 2);
    const Channels signals[] = { stereo (test::makePinkNoise (length, test::decibelsToGain (12.0)),
                                         test::makePinkNoise (length, test::decibelsToGain (12.0), 7)),
                                 stereo (offGridSine (4, 2.0, length), offGridSine (6, 2.0, length)) };
    for (const auto& input : signals)
    {
        auto engine = makeEngine (c.rate, 512);
        setCeiling (*engine, c.ceiling);
        engine->SetReleaseCurveType (c.curve);
        engine->autoReleaseEnabled = c.autoRelease;
        // A 0.1 s release counted at the oversampled rate: 19200 samples at 48 kHz with factor 4.
        engine->releaseTimeSamples = (std::int64_t) (0.1 * engine->sampleRate);
        // One engine runs the signal twice; the Reset at the end of the first pass makes the
        // second start from an emptied chain.
        for (const char* start : { "from construction", "after a reset" })
        {
            const auto output = runEngine (*engine, input, 512);
            // Measured from sample 0, so the onset counts too.
            const auto peak = oversampledPeakDb (output, c.rate, 0);
            const char* signal = &input == &signals[0] ? "noise" : "sines";
            EXPECT_LE (peak, c.ceiling + 0.1) << c.rate << " Hz, ceiling " << c.ceiling << ", curve " << c.curve
                                              << (c.autoRelease ? " auto, " : " manual, ") << signal << ", " << start;
            // A peak more than 3 dB under the ceiling fails the test.
            EXPECT_GT (peak, c.ceiling - 3.0) << "the limiter must not simply mute";
            engine->Reset();
        }
    }
}
} // namespace

TEST (HistoryTruePeakBrickWallLimiter, KeepsTheTruePeakUnderTheCeilingAt48kHz)
{
    for (double ceiling : { 0.0, -1.0, -6.0 })
        for (int curve : { 0, 1, 2, 3, 4 })
            for (bool autoRelease : { true, false })
                expectTruePeakUnderTheCeiling ({ 48000.0f, ceiling, curve, autoRelease });
}

// At 96 kHz the limiter runs at only twice the rate: without its inter-sample peak detector a sine
// at a sixth of the rate came out 0.25 dB over the ceiling and pink noise 0.2 dB over.
TEST (HistoryTruePeakBrickWallLimiter, KeepsTheTruePeakUnderTheCeilingAt44kHzAnd96kHz)
{
    for (float rate : { 44100.0f, 96000.0f })
        for (double ceiling : { 0.0, -1.0, -6.0 })
            for (int curve : { 0, 1, 2, 3, 4 })
                expectTruePeakUnderTheCeiling ({ rate, ceiling, curve, true });
}

TEST (HistoryTruePeakBrickWallLimiter, QuietMaterialPassesUnchangedButDelayed)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        auto engine = makeEngine (rate, 512);
        setCeiling (*engine, -1.0);
        const auto length = (std::size_t) rate * 2;
        // At -1.5 dB the tone stays under the -1 dB ceiling, so the output should be the input
        // shifted by the latency.
        const auto tone = test::makeSine (rate, 997.0, test::decibelsToGain (-1.5), length);
        const auto output = runEngine (*engine, stereo (tone, tone), 512);
        const auto latency = (std::size_t) engine->getLatencyInSamples();
        double worst = 0.0;
        for (std::size_t i = 1000; i + latency < length; ++i)
            worst = std::max (worst, (double) std::abs (output[0][i + latency] - tone[i]));
        // The first 1000 samples are skipped; the 1e-30 keeps log10 finite when the difference is
        // exactly zero.
        EXPECT_LT (20.0 * std::log10 (worst + 1e-30), -90.0) << rate;
    }
}

TEST (HistoryTruePeakBrickWallLimiter, FilesTruePeakGainReductionAndThresholdEvery20Ms)
{
    const float rate = 48000.0f;
    // 480 samples is 10 ms at 48 kHz, so two blocks make one 20 ms slot.
    auto engine = makeEngine (rate, 480);
    setCeiling (*engine, -6.0);
    // A full-scale tone into a -6 dB ceiling, so about 6 dB of reduction and a true peak near -6
    // dB are expected.
    const auto tone = test::makeSine (rate, 1000.0, 1.0, (std::size_t) rate);
    runEngine (*engine, stereo (tone, tone), 480);

    // 1 s of audio: the chain holds back its latency, so 49 whole 20 ms blocks have been measured.
    ASSERT_TRUE (waitForIndex (engine->truePeakHistory, 48));
    ASSERT_TRUE (waitForIndex (engine->thresholdHistory, 48));
    ASSERT_TRUE (waitForIndex (engine->gainReductionHistory, 48));
    // Slot 40 covers 800 to 820 ms, well past the onset.
    EXPECT_NEAR (engine->truePeakHistory.readValue (40), -6.0f, 0.3f);
    EXPECT_NEAR (engine->gainReductionHistory.readValue (40), 6.0f, 0.5f);
    EXPECT_FLOAT_EQ (engine->thresholdHistory.readValue (40), -6.0f);
    EXPECT_NEAR (engine->getLargestRecentTruePeak(), -6.0f, 0.3f);
    EXPECT_NEAR (engine->getLargestRecentGainReduction(), 6.0f, 0.5f);
    EXPECT_FALSE (engine->hasWorkerFailed());
    {
        const std::lock_guard lock (engine->truePeakDisplayMutex);
        EXPECT_EQ (engine->truePeakDisplay.capacity(), 3u) << "50 ms of 20 ms values";
    }
}

TEST (HistoryTruePeakBrickWallLimiter, StoresPeaksBelowTheFloorAsSilence)
{
    struct Case
    {
        double peakDb;
        float expected;
    };
    // The floor lies between -119 and -121 dB: -119 is kept, while -121 and -400 are stored as
    // minus infinity.
    for (const auto& c : { Case{ -119.0, -119.0f }, Case{ -121.0, minusInfinity }, Case{ -400.0, minusInfinity } })
    {
        auto engine = makeEngine (48000.0f, 960);
        const auto level = test::decibelsToGain (c.peakDb);
        // A divisor of 16 gives 3 kHz at 48 kHz.
        const auto tone = offGridSine (16.0, level, 48000);
        runEngine (*engine,
                   stereo (c.peakDb < -300 ? std::vector<float> (48000, 0.0f) : tone, std::vector<float> (48000, 0.0f)),
                   960);
        ASSERT_TRUE (waitForIndex (engine->truePeakHistory, 40));
        // Slot 30 covers 600 to 620 ms.
        const float stored = engine->truePeakHistory.readValue (30);
        if (std::isinf (c.expected))
            EXPECT_EQ (stored, c.expected) << c.peakDb;
        else
            EXPECT_NEAR (stored, c.expected, 0.2f) << c.peakDb;
        EXPECT_EQ (engine->gainReductionHistory.readValue (30), 0.0f) << "nothing was limited";
    }
}

TEST (HistoryTruePeakBrickWallLimiter, PositionsStartAtZeroButTheFurthestAtTheStartPosition)
{
    // Start position 96000 is two seconds at 48 kHz; only maxPosition takes it, while
    // currentPosition stays at zero.
    auto engine = makeEngine (48000.0f, 512, 2, 96000);
    EXPECT_EQ (engine->currentPosition.load(), 0u);
    EXPECT_EQ (engine->maxPosition.load(), 96000u);
    // Integer arithmetic: the latency is subtracted before scaling by 1000 / 48000.
    EXPECT_EQ (engine->GetMaxTransportPositionInMs(),
               (96000u - (unsigned) engine->getLatencyInSamples()) * 1000u / 48000u);

    auto fresh = makeEngine (48000.0f, 512);
    const auto latency = fresh->getLatencyInSamples();
    const auto silence = std::vector<float> ((std::size_t) latency, 0.0f);
    // Exactly the latency's worth of silence produces no output, so the furthest position in ms
    // stays at zero while latencyWarmUpSamples has counted the full latency.
    runEngine (*fresh, stereo (silence, silence), 512);
    EXPECT_EQ (fresh->GetMaxTransportPositionInMs(), 0u) << "no more than the latency processed";
    EXPECT_EQ (fresh->latencyWarmUpSamples.load(), latency);
}

TEST (HistoryTruePeakBrickWallLimiter, AJumpKeepsTheValuesOnTheHistoryGrid)
{
    auto engine = makeEngine (44100.0f, 441);
    const auto tone = test::makeSine (44100.0, 440.0, 0.5, 44100);
    runEngine (*engine, stereo (tone, tone), 441);
    // 441123 samples is about 10.0028 s.
    engine->moveToPosition (10 * 44100 + 123); // not on the 20 ms grid
    engine->Reset();
    runEngine (*engine, stereo (tone, tone), 441);
    // The first block after the jump ends on the next boundary: 10.02 s, index 500.
    ASSERT_TRUE (waitForIndex (engine->truePeakHistory, 520));
    EXPECT_FALSE (engine->hasWorkerFailed()) << engine->getWorkerErrorMessage();
    // The jump target plus the 44100 samples processed after it.
    EXPECT_EQ (engine->maxPosition.load(), 11u * 44100u + 123u);
}

TEST (HistoryTruePeakBrickWallLimiter, AWorkerFailureStaysWithItsEngineAndTheAudioGoesOn)
{
    auto failing = makeEngine (48000.0f, 512);
    auto healthy = makeEngine (48000.0f, 512);
    // At 48 kHz a 20 ms slot is 960 samples, so position 967 lies off the grid and the worker
    // fails.
    failing->truePeakQueue.push ({ 960 + 7, -3.0f }); // off the 20 ms grid
    for (int i = 0; i < 1000 && !failing->hasWorkerFailed(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_TRUE (failing->hasWorkerFailed());
    EXPECT_EQ (failing->getWorkerErrorMessage(),
               "Sample position doesn't fall onto updateRateMs boundary, please use aligned sample position");

    setCeiling (*failing, -6.0);
    const auto loud = offGridSine (4.0, 1.0, 48000);
    const auto output = runEngine (*failing, stereo (loud, loud), 512);
    // Skips the first 4800 samples, 100 ms; -5.9 dB is the -6 dB ceiling plus 0.1 dB.
    EXPECT_LE (oversampledPeakDb (output, 48000.0, 4800), -5.9) << "a failed worker never stops limiting";

    runEngine (*healthy, stereo (loud, loud), 512);
    EXPECT_TRUE (waitForIndex (healthy->truePeakHistory, 40));
    EXPECT_FALSE (healthy->hasWorkerFailed());
    // The error message belongs to each engine, not to the process.
    EXPECT_TRUE (makeEngine (48000.0f, 512)->getWorkerErrorMessage().empty()) << "a new engine starts clean";
}

TEST (HistoryTruePeakBrickWallLimiter, ProcessBlockNeitherAllocatesNorLocksNorTakesBadInput)
{
    auto engine = makeEngine (44100.0f, 512);
    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    // A NaN and an infinity in the input must come out as finite samples.
    left[10] = std::numeric_limits<float>::quiet_NaN();
    right[20] = std::numeric_limits<float>::infinity();
    float* channels[] = { left.data(), right.data() };
    // 200 blocks, each checked by the allocation guard.
    for (int block = 0; block < 200; ++block)
        KOLU_EXPECT_REAL_TIME_SAFE (engine->ProcessBlock (512, channels));
    for (float s : left)
        EXPECT_TRUE (std::isfinite (s));
    // More samples than the 512 given at construction, or a negative count, throw
    // std::invalid_argument.
    EXPECT_THROW (engine->ProcessBlock (513, channels), std::invalid_argument);
    EXPECT_THROW (engine->ProcessBlock (-1, channels), std::invalid_argument);
}

TEST (HistoryTruePeakBrickWallLimiter, ResetEmptiesTheChainButKeepsHistoryAndPositions)
{
    auto engine = makeEngine (48000.0f, 512);
    std::vector<float> left (512, 0.1f), right (512, 0.1f);
    float* channels[] = { left.data(), right.data() };
    const int first = engine->ProcessBlock (512, channels);
    // The first block keeps back the latency and yields the rest; later blocks yield all 512.
    EXPECT_EQ (first, 512 - engine->getLatencyInSamples());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (engine->ProcessBlock (512, channels), 512);
    const auto position = engine->currentPosition.load();
    engine->Reset();
    // After Reset the chain again keeps back the latency, but currentPosition keeps counting: it
    // grows by 512 rather than restarting.
    EXPECT_EQ (engine->ProcessBlock (512, channels), first);
    EXPECT_EQ (engine->currentPosition.load(), position + 512);
}
} // namespace history_true_peak_brick_wall_limiter_test
