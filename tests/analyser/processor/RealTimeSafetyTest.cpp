/*
 * Checks that the processor's audio-thread paths neither allocate nor take locks.
 * ProcessBlockSafety prepares a processor with a ScriptedPlayHead and wraps each processBlock in
 * KOLU_EXPECT_REAL_TIME_SAFE while the host position plays, stops, resumes, seeks and finally
 * disappears. AcrossAHistoryStorageBlock instead sums an AllocationGuard's counts over 301 s of
 * blocks. GuardedProcessor overrides the two AudioSuite block hooks so that only the base call is
 * counted, and none of the host code around it.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "aax/RecordingAudioSuiteHost.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace kolu::test::real_time_safety_test
{
namespace
{
// Every test here runs at 48 kHz in 512-sample blocks. The history test derives its sample span
// from rate.
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Counts what the block hooks allocate and lock, and nothing around them. */
class GuardedProcessor : public KoluLoudnessSuiteAudioProcessor
{
public:
    void audioSuiteAnalyseBlock (juce::AudioBuffer<float>& buffer) override
    {
        // The guard covers only the base call, so only work done inside the hook adds to the
        // totals.
        AllocationGuard guard;
        KoluLoudnessSuiteAudioProcessor::audioSuiteAnalyseBlock (buffer);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    void audioSuiteRenderBlock (juce::AudioBuffer<float>& buffer) override
    {
        AllocationGuard guard;
        KoluLoudnessSuiteAudioProcessor::audioSuiteRenderBlock (buffer);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    // Summed over every analyse and render call the host makes. The test expects both to stay 0.
    std::size_t allocations = 0, locks = 0;
};

class ProcessBlockSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, block);
        // Two channels of one block. guardedBlock overwrites every sample before each call.
        buffer.setSize (2, block);
    }
    // playHead is destroyed before processor (reverse declaration order), so the pointer is
    // cleared first.
    void TearDown() override { processor.setPlayHead (nullptr); }

    /** One block of a sine at the given host position, checked for allocations and locks. */
    void guardedBlock (long long position, bool playing)
    {
        // The sine's phase follows the host position. After a seek the signal jumps with it, as it
        // would from a host.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.1f * (float) std::sin (0.13 * (double) (position + i)));
        playHead.play (position, playing);
        KOLU_EXPECT_REAL_TIME_SAFE (processor.processBlock (buffer, midi));
    }

    KoluLoudnessSuiteAudioProcessor processor;
    ScriptedPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// 200 playing blocks reach a steady state and 10 stopped blocks keep the position. 10 more blocks
// resume from 107520, then a seek follows. A last block without any position must pass too and
// leave no exception.
TEST_F (ProcessBlockSafety, SteadyStateStopResumeAndSeek)
{
    long long position = 0;
    for (int b = 0; b < 200; ++b, position += block)
        guardedBlock (position, true);
    for (int b = 0; b < 10; ++b)
        guardedBlock (position, false);
    for (int b = 0; b < 10; ++b, position += block)
        guardedBlock (position, true);
    // 480000 samples is 10 s, far ahead of the 107520 reached so far.
    position = 10 * 48000;
    for (int b = 0; b < 10; ++b, position += block)
        guardedBlock (position, true);
    playHead.none();
    KOLU_EXPECT_REAL_TIME_SAFE (processor.processBlock (buffer, midi));
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
}

TEST_F (ProcessBlockSafety, AWorkerError)
{
    auto meter = processor.getMeter();
    meter->momentaryQueue.push (HistoryValue{ 999, -20.0f, true });
    // Waits for the worker to report the error before any audio runs. The blocks that follow must
    // stay real-time safe while the processor records the exception.
    ASSERT_TRUE (eventually ([&] { return meter->hasWorkerError(); }));
    for (int b = 0; b < 5; ++b)
        guardedBlock (b * block, true);
    EXPECT_TRUE (processor.exceptionStatus.exceptionOccurred.load());
}

TEST_F (ProcessBlockSafety, AcrossAHistoryStorageBlock)
{
    // The power history is stored in 300 s blocks; the audio thread never allocates the next one:
    // the meter's worker writes that history.
    const long long end = (long long) (301 * rate);
    std::size_t allocations = 0, locks = 0;
    for (long long position = 0; position < end; position += block)
    {
        playHead.play (position, true);
        // The guard is scoped to one processBlock, so setting the play head above stays outside
        // the counts.
        AllocationGuard guard;
        processor.processBlock (buffer, midi);
        allocations += guard.allocations();
        locks += guard.locks();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    // The history index passing 15000 (300 * 50) shows the worker wrote history beyond the first
    // storage block.
    EXPECT_TRUE (
        eventually ([&] { return processor.getMeter()->accumulatedPowerHistory.getLastIndex() > 300u * 50u; }));
}

// Four 65536-sample pieces of a 997 Hz sine, 262144 samples per channel, go through an analyse
// pass and then a render pass. GuardedProcessor's totals cover both passes.
TEST (AudioSuiteHookSafety, BlockHooksNeitherAllocateNorLock)
{
    GuardedProcessor processor;
    const auto signal = makeSine (rate, 997.0, 0.1, 4 * 65536);
    RecordingAudioSuiteHost host (processor, rate, { signal, signal }, 2);
    host.initialise();
    host.analyse ({ 65536, 65536, 65536, 65536 });
    host.render ({ 65536, 65536, 65536, 65536 });
    EXPECT_EQ (processor.allocations, 0u);
    EXPECT_EQ (processor.locks, 0u);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
}
} // namespace
} // namespace kolu::test::real_time_safety_test
