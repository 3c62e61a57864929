/*
 * Tests the metering core with dialogue gating on, using ScriptedDetector in place of a speech
 * detector: its static functions reach the core through DialogueDetectorCalls and find the
 * fixture's instance through the static current pointer, which SetUp sets and TearDown clears. The
 * detector records its calls and answers from a verdict script, so the tests can check the
 * decision delay on audio and on every measure, how detectors are set up, refused and released,
 * which channels count towards loudness under each verdict, jumps, the tail, allocation-free
 * processing and the floating-point mode the detectors run in.
 */
#include "meter/MeteringCore.h"

#include "core/meter/MeteringCoreHelpers.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace dialogue_gating_test
{

using namespace kolu;

namespace
{
using namespace kolu::test;

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
// 960 is 48000 × 0.02.
constexpr int blockLength = 960;     // 20 ms at 48 kHz
// 98304 is 2048 × 48, and 102.4 blocks of 960 samples.
constexpr int dialogueDelay = 98304; // 2048 ms at 48 kHz

/** A speech detector whose verdicts follow a script: verdict (state number, block number), the
    states numbered in the order they are first initialised. Records every call. */
struct ScriptedDetector
{
    // With no verdict script, process answers 0 for every block.
    int (*verdict) (int state, int block) = nullptr;
    int initResult = 0;
    // size returns this for any rate and length; a test sets it to 0 to make construction fail.
    std::size_t stateSize = 64;

    // A new state pointer gets the map's size before insertion (the right side of the assignment
    // is evaluated first), so the first state initialised is 0, the next 1, and so on.
    std::map<void*, int> stateNumbers;
    // Only calls for state 0 advance the count; other states take the number state 0 was just
    // given, so they must be asked after state 0 within a block. Initialising state 0 again
    // restarts the count at 0.
    int blocksOfFirstState = 0;                    // numbers the blocks: every layout asks the first state first
    std::vector<std::pair<int, int>> processCalls; // (state, block)
    std::vector<int> blockLengths;
    int initCalls = 0;
    int releaseCalls = 0;
    int lastInitRate = 0;
    int lastInitBlockLength = 0;
    int callsWithDenormals = 0; // calls made while the floating-point unit kept denormals

    // Static because the detector entry points are plain functions without a context argument.
    static ScriptedDetector* current;

    // Whether this processor's flush-to-zero mode can be read here: SSE's MXCSR on x86, FPCR on 64-bit ARM.
#if defined(__SSE__) || defined(__aarch64__)
    static constexpr bool flushModeKnown = true;
#else
    static constexpr bool flushModeKnown = false;
#endif

    // The bits juce::ScopedNoDenormals sets: flush-to-zero and denormals-are-zero on x86, flush-to-zero (FZ, bit 24,
    // which flushes both denormal inputs and results) on 64-bit ARM.
    static bool denormalsFlushed() noexcept
    {
#if defined(__SSE__)
        // 0x8040 holds MXCSR's flush-to-zero bit (15) and denormals-are-zero bit (6); both must be
        // set.
        constexpr unsigned flushToZeroAndDenormalsAreZero = 0x8040;
        return (_mm_getcsr() & flushToZeroAndDenormalsAreZero) == flushToZeroAndDenormalsAreZero;
#elif defined(__aarch64__)
        constexpr std::uint64_t flushToZero = std::uint64_t{ 1 } << 24;
        std::uint64_t fpcr = 0;
        __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
        return (fpcr & flushToZero) != 0;
#else
        // Where the mode cannot be read this reports flushed, so callsWithDenormals stays 0; the
        // denormal test skips itself there through flushModeKnown.
        return true;
#endif
    }

    static std::size_t size (int, int) { return current->stateSize; }

    static int init (void* state, int rate, int length)
    {
        auto& d = *current;
        ++d.initCalls;
        d.lastInitRate = rate;
        d.lastInitBlockLength = length;
        if (d.stateNumbers.count (state) == 0)
            d.stateNumbers[state] = static_cast<int> (d.stateNumbers.size());
        if (d.stateNumbers[state] == 0)
            d.blocksOfFirstState = 0;
        return d.initResult;
    }

    static int process (void* state, const float* samples, int n)
    {
        auto& d = *current;
        if (!denormalsFlushed())
            ++d.callsWithDenormals;
        const int number = d.stateNumbers.at (state);
        // Example: in the first block state 0 gets block 0 and moves the count to 1, so states 1
        // and 2 called next also get block 0.
        const int block = number == 0 ? d.blocksOfFirstState++ : d.blocksOfFirstState - 1;
        d.processCalls.emplace_back (number, block);
        // A call without samples is recorded as length -1.
        d.blockLengths.push_back (samples != nullptr ? n : -1);
        return d.verdict != nullptr ? d.verdict (number, block) : 0;
    }

    static void release (void*) { ++current->releaseCalls; }

    DialogueDetectorCalls calls() { return { &size, &init, &process, &release }; }
};

ScriptedDetector* ScriptedDetector::current = nullptr;

// Each test owns one ScriptedDetector, and gated builds settings that hand its calls to the core
// with gating on.
class DialogueGating : public ::testing::Test
{
protected:
    void SetUp() override { ScriptedDetector::current = &detector; }
    void TearDown() override { ScriptedDetector::current = nullptr; }

    CoreSettings gated (ChannelConfigurationType layout, float rate = 48000.0f)
    {
        CoreSettings settings;
        settings.layout = layout;
        settings.sampleRate = rate;
        settings.dialogueGating = true;
        settings.detector = detector.calls();
        return settings;
    }

    ScriptedDetector detector;
};

TEST_F (DialogueGating, TheAudioComesBackDelayedByTheDecisionDelay)
{
    auto core = makeCore (gated (Stereo));
    // Without a limiter the core's whole latency is the decision delay.
    EXPECT_EQ (core->getLatencyInSamples(), dialogueDelay);
    const auto input = makePinkNoise (dialogueDelay + 30000, 0.8);
    const auto output = feed (*core, onChannels (input, 2), { 4096, 1000, 17 });
    // The first dialogueDelay samples fed in are held back, so the output is that much shorter and
    // must equal the input sample for sample: gating delays the audio without altering it.
    ASSERT_EQ (output[0].size(), input.size() - static_cast<std::size_t> (dialogueDelay));
    for (std::size_t j = 0; j < output[0].size(); ++j)
        ASSERT_EQ (output[0][j], input[j]) << j;
}

TEST_F (DialogueGating, DetectorsAreInitialisedForTheRateAndBlockLength)
{
    struct Case
    {
        float rate;
        int blockLength;
    };
    for (const auto& c : { Case{ 32000.0f, 640 }, Case{ 44100.0f, 882 }, Case{ 48000.0f, 960 } })
    {
        SCOPED_TRACE (c.rate);
        detector = {};
        {
            auto core = makeCore (gated (Mono, c.rate));
            // Three detector states are set up even for a mono layout.
            EXPECT_EQ (detector.initCalls, 3);
            EXPECT_EQ (detector.lastInitRate, static_cast<int> (c.rate));
            EXPECT_EQ (detector.lastInitBlockLength, c.blockLength);
            // Five blocks' worth fed in 512-sample pieces; every detector call must still get
            // exactly one 20 ms block (640, 882 or 960 samples).
            feed (*core, { std::vector<float> (static_cast<std::size_t> (c.blockLength) * 5, 0.1f) }, { 512 });
            for (int n : detector.blockLengths)
                EXPECT_EQ (n, c.blockLength);

            // A jump starts every detector afresh.
            ASSERT_TRUE (core->SetCurrentProcessBlockPosition (100000));
            // The jump initialises all three states again, taking the count from 3 to 6.
            EXPECT_EQ (detector.initCalls, 6);
        }
        // The core is destroyed at the end of the inner scope, so its releases are counted here.
        EXPECT_EQ (detector.releaseCalls, 3) << "every state released when the core goes";
    }
}

TEST_F (DialogueGating, DetectorFailuresAreRefused)
{
    detector.initResult = -4;
    EXPECT_THROW (makeCore (gated (Stereo)), std::runtime_error);
    EXPECT_EQ (detector.releaseCalls, 3) << "states made before the failure are released";

    detector = {};
    // A state size of 0 and, below, a missing process function are refused the same way as a
    // failed init.
    detector.stateSize = 0;
    EXPECT_THROW (makeCore (gated (Stereo)), std::runtime_error);

    auto incomplete = gated (Stereo);
    incomplete.detector.process = nullptr;
    EXPECT_THROW (makeCore (incomplete), std::runtime_error);
}

// Verdict scripts: runs of 300 blocks (6 s) each.
constexpr int run = 300;

struct GatingCase
{
    const char* label;
    ChannelConfigurationType layout;
    int (*verdict) (int state, int block);
    // Indices into the core's channel list, not detector state numbers.
    std::vector<std::vector<int>> keptPerRun; // the channels that count, per run of blocks
    // State 1 must not be asked in these runs (stereo: left already found dialogue).
    std::vector<int> runsWithoutState1;
};

TEST_F (DialogueGating, OnlyChannelsWithDialogueCount)
{
    // In stereo one verdict covers both channels: right-only dialogue in the second run still
    // counts both. In 5.1 each front channel counts on its own verdict, so the second run keeps
    // only channel 1. The last case shows the analysed channels are simply the layout's first
    // three.
    const GatingCase cases[]{
        { "mono: dialogue, none, dialogue",
          Mono,
          [] (int, int block) { return block / run == 1 ? 0 : 1; },
          { { 0 }, {}, { 0 } },
          {} },
        { "stereo: left, right, none",
          Stereo,
          [] (int state, int block)
          {
              const int r = block / run;
              return (r == 0 && state == 0) || (r == 1 && state == 1) ? 1 : 0;
          },
          { { 0, 1 }, { 0, 1 }, {} },
          { 0 } },
        { "5.1: all three front detectors, then only the right one, then none",
          L_R_C_Ls_Rs_LFE,
          [] (int state, int block)
          {
              const int r = block / run;
              return r == 0 || (r == 1 && state == 1) ? 1 : 0;
          },
          { { 0, 1, 2 }, { 1 }, {} },
          {} },
        { "5.1 in another order: the first three of the layout",
          L_R_Ls_Rs_C_LFE,
          [] (int, int) { return 1; },
          { { 0, 1, 2 }, { 0, 1, 2 }, { 0, 1, 2 } },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        detector = {};
        detector.verdict = c.verdict;
        auto core = makeCore (gated (c.layout));
        const auto& channels = core->channelConfiguration.channels;
        const auto numChannels = channels.size();

        // A 1 kHz sine of a different amplitude on every channel: 20 whole periods per block, so
        // every block of a channel has the same weighted power.
        std::vector<std::vector<float>> input;
        std::vector<double> amplitudes;
        // Three runs of blocks, plus the decision delay so that the third run's audio leaves it,
        // plus two blocks to spare.
        const std::size_t length = static_cast<std::size_t> (3 * run * blockLength + dialogueDelay + 2 * blockLength);
        for (std::size_t ch = 0; ch < numChannels; ++ch)
        {
            // Amplitudes 0.5, 0.25, 0.1667 and so on, whose squares set each channel's share of
            // the power.
            amplitudes.push_back (0.5 / static_cast<double> (ch + 1));
            input.push_back (makeSine (48000.0, 1000.0, amplitudes.back(), length));
        }
        feed (*core, input, { 1024 });
        core->drainAccumulatedPowerHistory();

        // The weighted power of a unit sine, from an ungated mono meter.
        CoreSettings monoSettings;
        monoSettings.layout = Mono;
        auto reference = makeCore (monoSettings);
        feed (*reference, { makeSine (48000.0, 1000.0, 1.0, 48000) }, { 1024 });
        reference->drainAccumulatedPowerHistory();
        // Block 40 of the 50 the one-second sine fills, well clear of the start.
        const double unitPower = reference->accumulatedPowerHistory.readValue (40);

        for (std::size_t r = 0; r < c.keptPerRun.size(); ++r)
        {
            double expected = 0.0;
            for (int ch : c.keptPerRun[r])
                expected += ChannelConfiguration::GetChannelWeight (channels[(std::size_t) ch]) *
                            amplitudes[(std::size_t) ch] * amplitudes[(std::size_t) ch] * unitPower;

            // A verdict on block k applies to the audio that left the decision delay in that call:
            // accumulator blocks k - 103 to k - 102. Check blocks well inside the run.
            const int first = static_cast<int> (r) * run - dialogueDelay / blockLength + 5;
            for (int index = std::max (first, 50); index < first + run - 10; ++index)
            {
                const double power = core->accumulatedPowerHistory.readValue ((unsigned long long) index);
                ASSERT_NEAR (power, expected, 1e-4 * unitPower) << "run " << r << ", block " << index;
            }
        }

        for (int r : c.runsWithoutState1)
            for (const auto& [state, block] : detector.processCalls)
                ASSERT_FALSE (block / run == r && state == 1)
                    << "the right channel is not asked once the left one found dialogue, block " << block;
        for (const auto& [state, block] : detector.processCalls)
            ASSERT_LT (state, c.layout == Mono     ? 1
                              : c.layout == Stereo ? 2
                                                   : 3)
                << "channels from the fourth on are never analysed";

        // Only the stereo and 5.1 cases end with a run without dialogue.
        if (c.keptPerRun.size() > 2 && c.keptPerRun[2].empty())
        {
            // A 400 ms window without dialogue reads minus infinity.
            bool sawSilence = false;
            for (const auto& v : drain (core->momentaryQueue))
                if (v.position > static_cast<unsigned long long> ((2 * run + 30) * blockLength - dialogueDelay) &&
                    v.position < static_cast<unsigned long long> ((3 * run - 5) * blockLength - dialogueDelay))
                {
                    EXPECT_EQ (v.value, minusInfinity) << v.position;
                    sawSilence = true;
                }
            EXPECT_TRUE (sawSilence);
        }
    }
}

TEST_F (DialogueGating, AllMeasuresShareTheDelayedTimeline)
{
    // A click at 1 s: true peak, RMS and loudness of a gated meter all see it at 1 s, although it
    // leaves the core 2048 ms later.
    detector.verdict = [] (int, int) { return 1; };
    CoreSettings settings = gated (Stereo);
    settings.limiter = limiterOn (20.0f);
    auto core = makeCore (settings);
    // The limiter adds its own latency on top of the decision delay.
    EXPECT_GT (core->getLatencyInSamples(), dialogueDelay) << "the limiting chain's latency on top";
    const std::size_t clickAt = 48000 + 100;
    const auto input = makeImpulse (48000 * 5, clickAt, 0.9f);
    feed (*core, onChannels (input, 2), { 512 });

    // Returns the position of the first value above the threshold, or 0 when none is.
    const auto find = [] (const std::vector<HistoryValue>& values, float above)
    {
        for (const auto& v : values)
            if (v.value > above)
                return v.position;
        return 0ull;
    };
    // The click at 48100 lies in the block from 48000 to 48960 and is reported at that block's
    // end, on the input's timeline; the per-channel RMS first rises above -100 four blocks later,
    // at 52800.
    EXPECT_EQ (find (drain (core->truePeakQueue), -3.0f), 48960u);
    EXPECT_EQ (find (drain (core->momentaryQueue), -100.0f), 48960u);
    EXPECT_EQ (find (drain (*core->channelRmsQueues[0]), -100.0f), 52800u);
    EXPECT_EQ (find (drain (core->gainReductionQueue), -1.0f), 960u) << "limiting from the start";
}

TEST_F (DialogueGating, AfterSwitchingTheLimiterOffNoGainReductionIsReported)
{
    // The bypassed path reports gains of 0 ("no value"); with dialogue gating they pass the
    // decision delay as samples, so nothing the limiter computed before the switch may reach them.
    detector.verdict = [] (int, int) { return 1; };
    CoreSettings settings = gated (Stereo);
    settings.limiter = limiterOn (-6.0f);
    auto core = makeCore (settings);
    const auto input = onChannels (makeSine (48000.0, 1000.0, 0.9, 48000 * 6), 2);
    feed (*core, { { input[0].begin(), input[0].begin() + 48000 }, { input[1].begin(), input[1].begin() + 48000 } },
          { 512 });
    // The limiter is switched off after one second of limiting.
    core->limiterActive = false;
    feed (*core, { { input[0].begin() + 48000, input[0].end() }, { input[1].begin() + 48000, input[1].end() } },
          { 512 });

    const auto reduction = drain (core->gainReductionQueue);
    ASSERT_GT (reduction.size(), 150u);
    EXPECT_GT (reduction[40].value, 3.0f) << "limited before the switch";
    // The last 50 reports, seconds after the switch and well past the decision delay, must all be
    // +infinity, the value the queue carries for the bypassed path's zero gains.
    for (std::size_t k = reduction.size() - 50; k < reduction.size(); ++k)
        EXPECT_EQ (reduction[k].value, std::numeric_limits<float>::infinity()) << reduction[k].position;
}

TEST_F (DialogueGating, TheTailCoversTheDecisionDelay)
{
    detector.verdict = [] (int, int) { return 1; };
    for (bool withLimiter : { false, true })
    {
        SCOPED_TRACE (withLimiter ? "limiter" : "no limiter");
        CoreSettings settings = gated (Stereo);
        if (withLimiter)
            settings.limiter = limiterOn (20.0f);
        auto core = makeCore (settings);
        // The click sits at 48400, in the last input block (48000 to 48960), so only a tail that
        // empties the decision delay brings it out.
        const std::size_t length = 48000 + 500;
        feed (*core, onChannels (makeImpulse (length, length - 100, 1.0f), 2), { 512 });
        feed (*core, onChannels (std::vector<float> ((std::size_t) core->getTailLengthInSamples(), 0.0f), 2), { 512 });

        const auto peaks = drain (core->truePeakQueue);
        const auto momentary = drain (core->momentaryQueue);
        ASSERT_FALSE (peaks.empty());
        ASSERT_FALSE (momentary.empty());
        // The last reports belong to that block: the tail reaches it and the measures report no
        // block beyond it.
        EXPECT_EQ (peaks.back().position, 48960u);
        EXPECT_GT (peaks.back().value, -0.5f);
        EXPECT_EQ (momentary.back().position, 48960u);
        EXPECT_GT (momentary.back().value, -60.0f);
    }
}

TEST_F (DialogueGating, AJumpDropsEverythingHeldInTheDelays)
{
    detector.verdict = [] (int, int) { return 1; };
    auto core = makeCore (gated (Stereo));
    feed (*core, onChannels (makeSine (48000.0, 1000.0, 0.8, 48000 * 3), 2), { 1024 });
    drainAll (*core);

    ASSERT_TRUE (core->SetCurrentProcessBlockPosition (48000 * 60));
    const auto output = feed (*core, onChannels (std::vector<float> (48000 * 3, 0.0f), 2), { 1024 });
    // After the jump the delay fills again as after construction, so the output is three seconds
    // less the delay.
    EXPECT_EQ (output[0].size(), 48000u * 3 - dialogueDelay);
    for (float x : output[0])
        ASSERT_EQ (x, 0.0f);
    // Every measure after the jump sees only the new silence, nothing of the sine held before it.
    for (auto* queue :
         { &core->momentaryQueue, &core->truePeakQueue, &core->rmsQueue, core->channelRmsQueues[0].get() })
        for (const auto& v : drain (*queue))
            EXPECT_EQ (v.value, minusInfinity) << v.position;
}

TEST_F (DialogueGating, ProcessingDoesNotAllocate)
{
    // Alternating verdicts change the gating every block, for every detector.
    detector.verdict = [] (int, int block) { return block % 2; };
    CoreSettings settings = gated (L_R_C_Ls_Rs_LFE);
    settings.maxBlockSize = 512;
    auto core = makeCore (settings);
    std::vector<std::vector<float>> buffers (6, makePinkNoise (512, 0.5));
    std::vector<float*> channels;
    for (auto& b : buffers)
        channels.push_back (b.data());
    // 400 blocks of 512 are 204800 samples, more than twice the 98304-sample delay.
    for (int i = 0; i < 400; ++i) // past the decision delay
        core->ProcessBlock (512, channels.data());
    drainAll (*core);
    // Reserved so that the detector's own recording does not allocate inside the guarded calls.
    detector.processCalls.reserve (100000);
    detector.blockLengths.reserve (100000);
    for (int i = 0; i < 20; ++i)
        KOLU_EXPECT_NO_ALLOCATION (core->ProcessBlock (512, channels.data()));
}
// Listeners run after the weighting filter has restored the caller's floating-point mode; they
// (like the resamplers and the limiter) must still run with denormals flushed to zero.
TEST_F (DialogueGating, TheWholeBlockRunsWithDenormalsFlushedAndTheCallersModeIsKept)
{
    if (!ScriptedDetector::flushModeKnown)
        GTEST_SKIP() << "this processor's flush-to-zero mode is not read here";
    detector.verdict = [] (int, int) { return 1; };
    auto core = makeCore (gated (Stereo));
    // Read before feeding, so a flushed mode seen inside the detector can only come from the core.
    const bool callerFlushes = ScriptedDetector::denormalsFlushed();
    EXPECT_FALSE (callerFlushes) << "the caller keeps denormals, so that a flushed mode inside comes from the core";
    feed (*core, onChannels (makeSine (48000.0, 1000.0, 0.5, 48000), 2), { 512 });
    ASSERT_FALSE (detector.processCalls.empty());
    EXPECT_EQ (detector.callsWithDenormals, 0);
    // After processing, the caller's mode must be back as it was.
    EXPECT_EQ (ScriptedDetector::denormalsFlushed(), callerFlushes);
}
} // namespace

} // namespace dialogue_gating_test
