/*
 * Tests the meter that hands loudness work to worker threads, against the single-threaded meter
 * and on its own. makeMeter builds a stereo EBU meter at 48 kHz with 480-sample blocks, and feed
 * pushes a mono signal into both channels block by block. drainNow waits until every queued result
 * is in the meter's readings, so the tests that compare values call it first. Other tests cover
 * pausing, the limiter's warm-up, a failing worker and the refusal of dialogue-gated presets. The
 * last test counts OS threads to show that each meter starts three workers and that destroying it
 * ends them.
 */
#include "processor/MultiThreadedLoudnessMeter.h"

#include "ProcessorTestHelpers.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "support/Signals.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kolu::test::multi_threaded_loudness_meter_test
{
namespace
{
constexpr float rate = 48000.0f;
constexpr int block = 480;

MeterPreset ebuPreset() { return MeterPreset::GetFactoryPresets (false).at ("EBU R-128 v.3"); }

LimiterConfiguration pluginLimiter (bool active = false) { return { true, active, 8.0f, 4.0f, -1.0f }; }

std::unique_ptr<MultiThreadedLoudnessMeter> makeMeter (bool limiter = true)
{
    // With limiter false, a default LimiterConfiguration is passed; the warm-up test shows such a
    // meter reports no warm-up at all.
    return std::make_unique<MultiThreadedLoudnessMeter> (limiter ? pluginLimiter() : LimiterConfiguration{}, rate,
                                                         block, ChannelConfiguration (Stereo), ebuPreset(),
                                                         WarningSettings{}, 50, 0, 0, 300);
}

void feed (LoudnessMeter& meter, const std::vector<float>& signal)
{
    std::vector<float> left (block), right (block);
    // Only whole blocks are fed and any tail shorter than 480 samples is dropped; 6 s at 48 kHz is
    // 288000 samples, exactly 600 blocks.
    for (std::size_t start = 0; start + block <= signal.size(); start += block)
    {
        // Both channels get the same samples, so the stereo meter sees a centred mono signal.
        std::copy_n (signal.begin() + (long) start, block, left.begin());
        std::copy_n (signal.begin() + (long) start, block, right.begin());
        float* channels[]{ left.data(), right.data() };
        meter.ProcessBlock (block, channels);
    }
}

TEST (MultiThreadedLoudnessMeter, ReadingsEqualTheSingleThreadedMetersOnceDrained)
{
    const auto signal = makeSine (rate, 997.0, 0.1, (std::size_t) (rate * 6));
    auto meter = makeMeter();
    SingleThreadedLoudnessMeter reference (pluginLimiter(), rate, block, ChannelConfiguration (Stereo), ebuPreset(),
                                           WarningSettings{}, 300);
    feed (*meter, signal);
    feed (reference, signal);
    // The threaded meter publishes its results when drained, while the reference only updates its
    // integrated loudness and range on these explicit calls.
    meter->drainNow();
    reference.updateIntegratedLoudness();
    reference.updateLoudnessRange();

    EXPECT_FLOAT_EQ (meter->integratedLoudness.load(), reference.integratedLoudness.load());
    EXPECT_NEAR (meter->integratedLoudness.load(), -20.0f, 0.1f);
    EXPECT_FLOAT_EQ (meter->loudnessRange.load(), reference.loudnessRange.load());
    // Every momentary slot is compared; ASSERT stops at the first mismatch and names its index.
    for (unsigned long long i = 0; i <= reference.momentaryHistory.getLastIndex(); ++i)
        ASSERT_FLOAT_EQ (meter->momentaryHistory.readValue (i), reference.momentaryHistory.readValue (i)) << i;
    EXPECT_EQ (meter->shortTermHistory.getLastIndex(), reference.shortTermHistory.getLastIndex());
    EXPECT_FLOAT_EQ (meter->truePeakHistory.GetMaxValue(), reference.truePeakHistory.GetMaxValue());
}

TEST (MultiThreadedLoudnessMeter, WorkersPublishIntegratedLoudnessAfterHalfASecondOfUnpausedCycles)
{
    // Paused cycles do not count towards the half-second update, so the queued values wait.
    auto meter = makeMeter();
    // Paused before any audio arrives, and the sleep is longer than the half-second update, so a
    // finite value here could only come from a paused cycle.
    meter->meterPaused = true;
    feed (*meter, makeSine (rate, 997.0, 0.1, (std::size_t) (rate * 5)));
    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    EXPECT_TRUE (std::isinf (meter->integratedLoudness.load())) << "nothing before the first half-second update";
    meter->meterPaused = false;
    EXPECT_TRUE (eventually ([&] { return std::isfinite (meter->integratedLoudness.load()); }));
    EXPECT_TRUE (eventually ([&] { return std::isfinite (meter->loudnessRange.load()); }));
}

TEST (MultiThreadedLoudnessMeter, PausedQueuesStayUntilResumed)
{
    auto meter = makeMeter();
    meter->meterPaused = true;
    // Without this wait, a cycle that started before the pause could still write one momentary
    // value.
    meter->holdWorkersWhile ([] {}); // any cycle under way has ended; the next ones see the pause
    feed (*meter, makeSine (rate, 997.0, 0.1, (std::size_t) rate));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    // While paused, nothing past slot 0 is written, and slot 10 still reads as empty (minus
    // infinity).
    EXPECT_EQ (meter->momentaryHistory.getLastIndex(), 0u);
    EXPECT_TRUE (std::isinf (meter->momentaryHistory.readValue (10)));

    meter->meterPaused = false;
    EXPECT_TRUE (eventually ([&] { return meter->momentaryHistory.getLastIndex() > 0; }));
}

TEST (MultiThreadedLoudnessMeter, WarmUpGrowsByTheBlockAndStopsAtTheLatency)
{
    auto meter = makeMeter();
    const int latency = meter->getLatencyInSamples();
    ASSERT_GT (latency, block);
    std::vector<float> silence (block * 4, 0.0f);
    int expected = 0;
    for (int b = 0; b < 4; ++b)
    {
        feed (*meter, std::vector<float> (block, 0.0f));
        // The warm-up grows by one block per call until it reaches the latency: 480, 960, 1440, …
        // and never past the latency.
        expected = std::min (latency, expected + block);
        EXPECT_EQ (meter->latencyWarmUpSamples.load(), expected) << "block " << b;
    }
    // An unlimited meter fed four silent blocks, 1920 samples, still reports no warm-up.
    auto unlimited = makeMeter (false);
    feed (*unlimited, silence);
    EXPECT_EQ (unlimited->latencyWarmUpSamples.load(), 0);
}

TEST (MultiThreadedLoudnessMeter, AWorkerErrorStaysWithItsMeter)
{
    auto failing = makeMeter();
    // A result off the 20 ms grid makes the momentary worker fail.
    failing->momentaryQueue.push (HistoryValue{ 12345, -20.0f, true });
    ASSERT_TRUE (eventually ([&] { return failing->hasWorkerError(); }));
    EXPECT_FALSE (failing->getWorkerError().getExceptionMessage().isEmpty());
    std::vector<float> left (block), right (block);
    float* channels[]{ left.data(), right.data() };
    // Once a worker has failed, the next block fed to that meter throws, so the error reaches the
    // audio path.
    EXPECT_THROW (failing->ProcessBlock (block, channels), std::runtime_error);

    // A meter built after the failure starts with no error and meters normally, so the error does
    // not outlive the meter it came from.
    auto next = makeMeter();
    EXPECT_FALSE (next->hasWorkerError());
    feed (*next, makeSine (rate, 997.0, 0.1, (std::size_t) rate));
    next->drainNow();
    EXPECT_TRUE (std::isfinite (next->integratedLoudness.load()));
}

TEST (MultiThreadedLoudnessMeter, DialogueGatedPresetsAreRefused)
{
    auto preset = MeterPreset::GetFactoryPresets (true).at ("Netflix Original");
    ASSERT_TRUE (preset.UseDialogueGating);
    try
    {
        MultiThreadedLoudnessMeter meter (pluginLimiter(), rate, block, ChannelConfiguration (Stereo), preset,
                                          WarningSettings{}, 50, 0, 0, 300);
        // Reached only if the constructor returned; a refused preset must throw the runtime_error
        // checked below.
        ADD_FAILURE() << "built";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Loaded preset requires dialogue gating but Dialogue Intelligence is disabled");
    }
}

TEST (MultiThreadedLoudnessMeter, ManyMetersBuiltAndDestroyedWhileMetering)
{
    // Each meter runs three workers while it lives, none fails, and destruction waits for all three: once a
    // meter is gone, so are its threads.
    // The thread sanitizer's runtime starts a thread of its own with the first thread a process makes: one meter
    // first, so that the count starts from a process that has made threads.
    const int initial = threadsOfThisProcess();
    makeMeter().reset();
    const int before = threadsOfThisProcessOnce (initial);
    for (int i = 0; i < 20; ++i)
    {
        auto meter = makeMeter();
        // Exactly three more threads than before while this meter lives.
        EXPECT_EQ (threadsOfThisProcess(), before + 3) << "meter " << i;
        feed (*meter, makeSine (rate, 997.0, 0.1, (std::size_t) block * 20));
        // Every second meter is destroyed after a short pause, the others right after feeding, so
        // both idle and busy workers are torn down.
        if (i % 2 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        EXPECT_FALSE (meter->hasWorkerError())
            << "meter " << i << ": " << meter->getWorkerError().getExceptionMessage();
        meter.reset();
        EXPECT_EQ (threadsOfThisProcessOnce (before), before) << "workers of meter " << i << " still running";
    }
}
} // namespace
} // namespace kolu::test::multi_threaded_loudness_meter_test
