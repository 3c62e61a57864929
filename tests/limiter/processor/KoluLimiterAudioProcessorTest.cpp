/*
 * Tests the limiter plug-in's processor through its public calls: the parameter list and its
 * texts, the bus layouts it accepts, the pre-gain and threshold ramps, how engines are replaced
 * and freed, transport handling, meter reports, real-time behaviour and latency. Each test builds
 * its own processor, usually calls prepareToPlay, then feeds blocks through processBlock, either
 * directly or via the fixture's runProcessor. Results are read back through getLimiter(), the
 * parameter tree or exceptionStatus. A ScriptedPlayHead scripts the transport position and play
 * state. timerCallback is called by hand to run the message-thread work: retiring engines,
 * reporting worker errors and updating meters.
 */
#include "KoluLimiterAudioProcessor.h"

#include "limiter/processor/LimiterProcessorFixture.h"
#include "limiter/processor/ReferenceTruePeak.h"
#include "support/Alignment.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace kolu_limiter_audio_processor_test
{
using namespace kolu;
using test::runProcessor;
using test::setParameter;

namespace
{
using Channels = std::vector<std::vector<float>>;

// Builds two identical channels of length samples, all equal to value; with 0.0f it serves as
// silence to advance the engine.
Channels constantStereo (float value, std::size_t length)
{
    return { std::vector<float> (length, value), std::vector<float> (length, value) };
}

/** Waits for the engine's worker to file at least one true-peak value into the display ring. */
/** Waits until the engine's worker has taken every value the blocks so far queued (at most the newest one may
    still be on its way into the rings), so that the rings hold the newest values, not just the first few.
    Call it on the thread that ran the blocks: it is the queues' producer. */
void waitForRecentValues (HistoryTruePeakBrickWallLimiter& engine)
{
    // Drained means both queues are fully writable, so nothing is left unread, and the largest
    // recent true peak is finite.
    const auto drained = [&]
    {
        return engine.truePeakQueue.write_available() == HistoryTruePeakBrickWallLimiter::queueCapacity &&
               engine.gainReductionQueue.write_available() == HistoryTruePeakBrickWallLimiter::queueCapacity &&
               std::isfinite (engine.getLargestRecentTruePeak());
    };
    // Bounded at 2000 tries of 5 ms, about 10 s. If the worker never drains, the wait ends anyway,
    // so a failing test reports through its assertions instead of hanging.
    for (int i = 0; i < 2000 && !drained(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}
} // namespace

// Checks, in host order, each parameter's id, name, range, default, flags, category, and both
// directions of its text conversion.
TEST (KoluLimiterAudioProcessor, OffersItsEightParametersInOrderWithTheirTexts)
{
    KoluLimiterAudioProcessor processor;
    struct Case
    {
        const char* id;
        const char* name;
        // start and end are the range bounds in plain units; defaultValue is compared after
        // converting the stored normalised default back to plain units.
        float start, end, defaultValue;
        bool automatable, discrete;
        juce::AudioProcessorParameter::Category category;
        // sample is a plain value that getText must show as text; parsed is a string that
        // getValueForText must turn back into parsedValue.
        float sample;
        const char* text;
        const char* parsed;
        float parsedValue;
    };
    using C = juce::AudioProcessorParameter::Category;
    // The rows show the expected formats: -3.25 shows as "-3.2dBFS" with one decimal, 99 ms as
    // "99ms", and ReleaseCurve 4 as "Pumping", while "Smooth" parses to 3. The two meters are the
    // only rows that are not automatable.
    const Case cases[] = {
        { "Threshold", "Threshold", -60, 0, 0, true, false, C::genericParameter, -3.25f, "-3.2dBFS", "-4.5dBFS",
          -4.5f },
        { "PreGain", "Pre Gain", -20, 20, 0, true, false, C::inputGain, 6.0f, "6.0dB", "2.5dB", 2.5f },
        { "AutoRelease", "Auto Release", 0, 1, 1, true, true, C::genericParameter, 0.0f, "Manual", "Auto", 1.0f },
        { "ReleaseTime", "Release Time", 1, 5000, 1, true, false, C::genericParameter, 99.0f, "99ms", "250ms", 250.0f },
        { "AutoReleaseReactivity", "Auto Release Reactivity", 0.1f, 10, 1, true, false, C::genericParameter, 2.5f,
          "X2.5", "X3", 3.0f },
        { "ReleaseCurve", "Release Curve", 0, 4, 2, true, true, C::genericParameter, 4.0f, "Pumping", "Smooth", 3.0f },
        { "TruePeak", "True Peak", -100, 20, 0, false, false, C::inputMeter, -1.0f, "-1.0dBFS", "-2dBFS", -2.0f },
        { "GainReduction", "Gain Reduction", 0, 60, 0, false, false, C::compressorLimiterGainReductionMeter, 12.0f,
          "12.0dB", "3dB", 3.0f },
    };
    // The index into getParameters must match the table row, so a reordered parameter fails here.
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto& c = cases[i];
        // Only a RangedAudioParameter exposes the range and the 0..1 conversions; the assertion
        // ends the test rather than dereferencing null.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        // A maximum length of 100 is well above every name, so no name is shortened.
        EXPECT_EQ (parameter->getName (100), c.name) << c.id;
        EXPECT_EQ (parameter->getLabel(), c.name) << c.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, c.start) << c.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, c.end) << c.id;
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue) << c.id;
        EXPECT_EQ (parameter->isAutomatable(), c.automatable) << c.id;
        EXPECT_EQ (parameter->isDiscrete(), c.discrete) << c.id;
        if (c.discrete)
        {
            // A discrete parameter has one step per whole value in its range: 0..4 for
            // ReleaseCurve gives 5 steps, and 0..1 for AutoRelease gives 2.
            EXPECT_EQ (parameter->getNumSteps(), (int) (c.end - c.start) + 1) << c.id;
        }
        EXPECT_EQ (parameter->getCategory(), c.category) << c.id;
        // getText takes a normalised value, so the plain sample is converted first.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.sample), 100), c.text) << c.id;
        // The tolerance of 1e-3 leaves room for rounding through the normalised range.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.parsed)), c.parsedValue, 1e-3f) << c.id;
    }
    const auto& gainReduction = processor.gainReductionRange;
    // A linear 0..60 range would put 12 dB at 0.2, so reaching 0.5 proves the meter's range is
    // skewed toward small reductions.
    EXPECT_NEAR (gainReduction.convertTo0to1 (12.0f), 0.5f, 1e-4f) << "12 dB in the middle of the meter";
}

// Only matching input and output counts, from 1 up to 16 in the table, are accepted; a zero count
// on either side, or mismatched counts, are refused.
TEST (KoluLimiterAudioProcessor, RefusesLayoutsItCannotLimit)
{
    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };
    const Case cases[] = {
        { 1, 1, true },  { 2, 2, true },  { 6, 6, true },  { 12, 12, true }, { 16, 16, true },
        { 0, 0, false }, { 0, 2, false }, { 2, 0, false }, { 2, 6, false },  { 6, 2, false },
    };
    // A count of zero becomes a disabled set, modelling a bus that is absent.
    const auto channelSet = [] (int n)
    { return n > 0 ? juce::AudioChannelSet::discreteChannels (n) : juce::AudioChannelSet::disabled(); };
    for (const auto& c : cases)
    {
        const auto label = std::to_string (c.inputs) + " in, " + std::to_string (c.outputs) + " out";
        KoluLimiterAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (c.inputs));
        layout.outputBuses.add (channelSet (c.outputs));
        EXPECT_EQ (processor.setBusesLayout (layout), c.accepted) << label;
        // A refused layout leaves the processor on its default of two channels in and two out.
        const int expected = c.accepted ? c.inputs : 2;
        EXPECT_EQ (processor.getTotalNumInputChannels(), expected) << label;
        EXPECT_EQ (processor.getTotalNumOutputChannels(), expected) << label;
        // Preparing after each attempt checks that the engine is built for the layout actually in
        // force and that no exception was recorded.
        processor.prepareToPlay (48000.0, 480);
        ASSERT_NE (processor.getLimiter(), nullptr) << label;
        EXPECT_EQ (processor.getLimiter()->numChannels, expected) << label;
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << label;
        processor.releaseResources();
    }
}

TEST (KoluLimiterAudioProcessor, PreGainRampsOverOneBlockThenHolds)
{
    KoluLimiterAudioProcessor processor; // no engine before the first preparation: the pre-gain alone
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, 0.5f);
    processor.processBlock (buffer, midi);
    // Exact equality: unity gain must not touch the samples at all.
    EXPECT_EQ (buffer.getSample (0, 300), 0.5f) << "unity gain leaves the block alone";

    setParameter (processor, "PreGain", 6.0f);
    // 6 dB is 10^(6/20) = 10^0.3, about 1.995.
    const float target = std::pow (10.0f, 0.3f);
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, 0.5f);
    processor.processBlock (buffer, midi);
    // The ramp is linear from 1 at sample 0 toward the target at sample 512, which it does not
    // reach inside the block. At i = 256 the expected value is 0.5 * (1 + 0.5 * 0.995), about
    // 0.749.
    for (int i : { 0, 128, 256, 511 })
        EXPECT_NEAR (buffer.getSample (1, i), 0.5f * (1.0f + (float) i * (target - 1.0f) / 512.0f), 1e-4f) << i;

    // In the next block the target holds from its first sample to its last.
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, 0.5f);
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f * target, 1e-5f);
    EXPECT_NEAR (buffer.getSample (0, 511), 0.5f * target, 1e-5f);
}

TEST (KoluLimiterAudioProcessor, ThresholdRampsTheCeilingOverOneBlock)
{
    KoluLimiterAudioProcessor processor;
    test::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    const auto signal = constantStereo (0.1f, 512 * 4);
    // Four blocks at 0 dB let the engine settle at its default ceiling.
    runProcessor (processor, signal, 512, &playHead);
    auto engine = processor.getLimiter();
    EXPECT_EQ (engine->GetCeilingDb(), 0.0);

    setParameter (processor, "Threshold", -6.0f);
    // The last argument starts the play head where the first run ended, so the transport looks
    // continuous and no stop-seek reset interferes.
    runProcessor (processor, constantStereo (0.1f, 512), 512, &playHead, 512 * 4);
    EXPECT_NEAR (engine->GetCeilingDb(), -6.0, 1e-6) << "reached after one block";
    EXPECT_FALSE (engine->IsCeilingChangePending());
}

TEST (KoluLimiterAudioProcessor, TwoResetsBeforeABlockBuildOneEngineAndUnusedOnesAreReleasedAtOnce)
{
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // A weak_ptr observes when the first engine is freed without keeping it alive.
    std::weak_ptr<HistoryTruePeakBrickWallLimiter> first = processor.getLimiter();
    auto held = processor.getLimiter(); // a reader's copy, as the editor holds one for a tick
    // The first reset replaces the engine that is running; the second one follows before any block
    // has taken the replacement.
    processor.resetLimiter();
    auto afterOne = processor.getLimiter();
    processor.resetLimiter();
    EXPECT_EQ (processor.getLimiter(), afterOne) << "the second reset reuses the waiting engine";
    // The first engine stays retired because the local copy still shares it.
    EXPECT_EQ (processor.getEngineSlot().getNumRetired(), 1u) << "kept while a reader holds it";

    held.reset();
    runProcessor (processor, constantStereo (0.1f, 512), 512);
    EXPECT_FALSE (first.expired()) << "never released on the audio thread";
    // Retired engines are freed only here, on the timer, once no reader holds them.
    processor.timerCallback();
    EXPECT_TRUE (first.expired()) << "released by the message thread's timer";

    const auto* afterOneEngine = afterOne.get();
    std::weak_ptr<HistoryTruePeakBrickWallLimiter> second = afterOne;
    // Dropping the last outside reference lets the next reset free this engine at once instead of
    // retiring it.
    afterOne.reset();
    processor.resetLimiter();
    EXPECT_NE (processor.getLimiter().get(), afterOneEngine) << "a reset after a block builds a new engine";
    EXPECT_TRUE (second.expired()) << "an engine nobody uses goes with the replacement";
}

TEST (KoluLimiterAudioProcessor, EnginesReplacedWhileDeactivatedAreNotHoarded)
{
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    runProcessor (processor, constantStereo (0.1f, 512), 512);
    // With the timer stopped, nothing frees retired engines, so each replacement must be freed as
    // it happens.
    processor.releaseResources(); // the timer that frees retired engines stops here
    std::vector<std::weak_ptr<HistoryTruePeakBrickWallLimiter>> replaced;
    for (int round = 0; round < 32; ++round)
    {
        replaced.push_back (processor.getLimiter());
        // The block size alternates between 1024 and 512 on each of the 32 rounds.
        processor.prepareToPlay (48000.0, round % 2 == 0 ? 1024 : 512);
        processor.releaseResources();
    }
    // No retired engines pile up, and every one of the 32 earlier engines is already gone.
    EXPECT_EQ (processor.getEngineSlot().getNumRetired(), 0u);
    for (const auto& engine : replaced)
        EXPECT_TRUE (engine.expired());
}

TEST (KoluLimiterAudioProcessor, EveryNewEngineRunsTheCurrentParameters)
{
    KoluLimiterAudioProcessor processor;
    // Set before the first preparation: kept.
    setParameter (processor, "AutoRelease", 0.0f);
    setParameter (processor, "ReleaseTime", 100.0f);
    setParameter (processor, "ReleaseCurve", 4.0f);
    setParameter (processor, "Threshold", -3.0f);
    setParameter (processor, "AutoReleaseReactivity", 2.5f);

    const auto expectSettings = [&] (const char* when)
    {
        const auto engine = processor.getLimiter();
        EXPECT_FALSE (engine->autoReleaseEnabled.load()) << when;
        // The release time is stored in whole samples: 100 ms is 4410 samples at 44100 Hz and 9600
        // at 96000 Hz.
        EXPECT_EQ (engine->releaseTimeSamples.load(), (std::int64_t) (100.0f * engine->sampleRate / 1000.0f)) << when;
        EXPECT_EQ (engine->GetReleaseCurveType(), 4) << when;
        EXPECT_DOUBLE_EQ (engine->GetCeilingDb(), -3.0) << when;
    };
    processor.prepareToPlay (44100.0, 256);
    expectSettings ("first preparation");
    processor.resetLimiter();
    expectSettings ("after a reset");
    processor.prepareToPlay (96000.0, 256);
    expectSettings ("after a rebuild at another rate");

    // With AutoRelease off, the timer must leave AutoReleaseReactivity at 2.5.
    processor.timerCallback();
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("AutoReleaseReactivity")->load(), 2.5f, 0.01f)
        << "the timer leaves the user's reactivity alone in manual mode";
}

TEST (KoluLimiterAudioProcessor, StopSeekPlayResetsTheEngineBeforeTheFirstLimitedBlock)
{
    KoluLimiterAudioProcessor processor;
    test::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    const auto engine = processor.getLimiter();
    // The latency is read from the engine so output indices can be shifted by it.
    const auto latency = (std::size_t) engine->getLatencyInSamples();
    // One second of steady 0.5 with the transport playing moves the position to 48000.
    runProcessor (processor, constantStereo (0.5f, 48000), 512, &playHead);

    // Stopped: the engine pauses its measurements, but the audio is still limited, as late as the
    // latency (here the tail of the tone before the stop).
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // Stopped at the same position the tone ended.
    playHead.set (48000, false);
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 7), 0.5f, 0.01f);
    EXPECT_TRUE (engine->processingPaused.load());
    EXPECT_EQ (engine->currentPosition.load(), 48000u) << "nothing measured while stopped";

    // Moved while stopped, then played: the chain restarts empty at the new position, so the
    // output is the new input after exactly the latency, with nothing left from before the jump.
    const auto impulse = test::makeImpulse (4096, 1000, 0.5f);
    // The play head jumps to 480000 and plays, so the processor sees a seek between the stopped
    // block and this run.
    const auto output = runProcessor (processor, { impulse, impulse }, 512, &playHead, 480000);
    EXPECT_FALSE (engine->processingPaused.load());
    // Every sample inside the latency must be exactly zero, meaning the tone's tail was discarded
    // by the reset.
    for (std::size_t i = 0; i < latency; ++i)
        ASSERT_EQ (output[0][i], 0.0f) << "nothing from before the jump, at " << i;
    // The impulse at sample 1000 comes out exactly one latency later.
    EXPECT_NEAR (output[0][1000 + latency], 0.5f, 0.01f);
    // Measurement resumes from the new position and advances by the 4096 samples played.
    EXPECT_EQ (engine->currentPosition.load(), 480000u + 4096u);
}

TEST (KoluLimiterAudioProcessor, TheEditOriginCountsInSeconds)
{
    KoluLimiterAudioProcessor processor;
    test::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    struct Case
    {
        double origin;
        unsigned long long expected;
    };
    // An origin of 2 s adds 2 * 48000 = 96000 to the host position of 1000, and the processed 512
    // samples follow. The second row shows that a negative origin of -5 s adds nothing, rather
    // than being subtracted.
    for (const auto& c : { Case{ 2.0, 1000 + 96000 + 512 }, Case{ -5.0, 1000 + 512 } })
    {
        playHead.set (1000, true, c.origin);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.getLimiter()->currentPosition.load(), c.expected) << c.origin;
    }
}

TEST (KoluLimiterAudioProcessor, ABlockLongerThanAnnouncedIsLimitedWhole)
{
    KoluLimiterAudioProcessor processor;
    // Limiting is forced on and decoupled from the host transport, so no play head is needed.
    processor.limitingActive = true;
    processor.IsSynchronisedToHost = false;
    processor.prepareToPlay (48000.0, 512);
    const auto latency = (std::size_t) processor.getLatencySamples();
    // The latency reported to the host must equal the engine's own.
    ASSERT_EQ ((int) latency, processor.getLimiter()->getLatencyInSamples());
    const auto impulse = test::makeImpulse (8192, 3000, 0.5f);
    // Blocks of 1024 arrive after preparing for 512.
    const auto output = runProcessor (processor, { impulse, impulse }, 1024);
    // The impulse at 3000 must come through whole, one latency later, on channel 1 as well.
    EXPECT_NEAR (output[1][3000 + latency], 0.5f, 0.01f);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}

TEST (KoluLimiterAudioProcessor, AWorkerErrorIsReportedOnceAndANewEngineStartsClean)
{
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto engine = processor.getLimiter();
    // The entry is pushed straight into the engine's queue. At 48 kHz, 20 ms is 960 samples, and
    // 967 is not a multiple of that, so the worker must fail.
    engine->truePeakQueue.push ({ 967, 0.0f }); // off the 20 ms grid
    for (int i = 0; i < 2000 && !engine->hasWorkerFailed(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_TRUE (engine->hasWorkerFailed());
    // The worker only sets a flag; the processor has not reported anything yet.
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << "reported on the message thread";
    // The timer turns the worker's failure into the recorded exception message.
    processor.timerCallback();
    EXPECT_TRUE (processor.exceptionStatus.exceptionOccurred.load());
    EXPECT_EQ (processor.exceptionStatus.getExceptionMessage(),
               "Sample position doesn't fall onto updateRateMs boundary, please use aligned sample position");
    // A reset builds a replacement without the failure flag.
    processor.resetLimiter();
    EXPECT_FALSE (processor.getLimiter()->hasWorkerFailed());
}

TEST (KoluLimiterAudioProcessor, MetersShowTheEngineAndFollowTheAutomaticRelease)
{
    KoluLimiterAudioProcessor processor;
    processor.limitingActive = true;
    processor.IsSynchronisedToHost = false;
    setParameter (processor, "Threshold", -6.0f);
    processor.prepareToPlay (48000.0, 480);
    // One second of a full-scale 1 kHz sine against a -6 dB threshold.
    const auto tone = test::makeSine (48000.0, 1000.0, 1.0, 48000);
    runProcessor (processor, { tone, tone }, 480);
    // The wait comes before the timer, so the meters read the newest values rather than the first
    // few.
    waitForRecentValues (*processor.getLimiter());
    processor.timerCallback();
    // The true peak settles near the -6 dBFS threshold, and the reduction near the 6 dB the 0 dBFS
    // tone is pulled down.
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("TruePeak")->load(), -6.0f, 0.3f);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("GainReduction")->load(), 6.0f, 0.5f);
}

TEST (KoluLimiterAudioProcessor, MetersStopReportingWhileDeactivatedAndResumeOnPrepare)
{
    // A host may dismantle its side of the parameters right after deactivating the plug-in; no meter
    // report may reach it from then on.
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // Preparing starts the timer that reports the meters.
    EXPECT_TRUE (processor.isTimerRunning());
    runProcessor (processor, constantStereo (0.5f, 2048), 512);

    // Deactivating stops the timer, so no meter report follows.
    processor.releaseResources();
    EXPECT_FALSE (processor.isTimerRunning()) << "the meters keep reporting to a deactivated host";

    // Preparing again restarts it, at any rate and block size.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (processor.isTimerRunning()) << "the meters stay silent after reactivation";
}

TEST (KoluLimiterAudioProcessor, ProcessBlockNeverAllocatesOrLocksAcrossResets)
{
    KoluLimiterAudioProcessor processor;
    test::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // One 512-sample block of pink noise is reused for every block.
    const auto noise = test::makePinkNoise (512, 4.0);
    long long position = 0;
    for (int second = 0; second < 10; ++second)
    {
        // Each second begins with a reset, so engine replacement happens between guarded blocks.
        processor.resetLimiter();
        if (second == 5)
            setParameter (processor, "PreGain", 3.0f);
        // 48000 / 512 is 93 in integer division, so each "second" is 47616 samples.
        for (int block = 0; block < 48000 / 512; ++block, position += 512)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise.data(), 512);
            playHead.set (position, true);
            // Each processBlock call runs under the allocation guard's real-time check, including
            // the first block on each new engine.
            KOLU_EXPECT_REAL_TIME_SAFE (processor.processBlock (buffer, midi));
        }
        // One timer tick per second frees the engines retired by the resets.
        processor.timerCallback();
    }
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}

TEST (KoluLimiterAudioProcessor, RefusesARateOffTheHistoryGridAndKeepsTheEngine)
{
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto engine = processor.getLimiter();
    // At 11025 Hz, 20 ms is 220.5 samples, which is not a whole number.
    processor.prepareToPlay (11025.0, 512);
    EXPECT_TRUE (processor.exceptionStatus.exceptionOccurred.load());
    EXPECT_EQ (processor.exceptionStatus.getExceptionMessage(),
               "The sample rate must give a whole number of samples per 20 ms (a multiple of 50 Hz)");
    // The refused preparation leaves the working engine in place.
    EXPECT_EQ (processor.getLimiter(), engine);
}

TEST (KoluLimiterAudioProcessor, ARebuildKeepsTheHistories)
{
    KoluLimiterAudioProcessor processor;
    processor.limitingActive = true;
    processor.IsSynchronisedToHost = false;
    processor.prepareToPlay (48000.0, 480);
    const auto tone = test::makeSine (48000.0, 1000.0, 0.5, 48000);
    runProcessor (processor, { tone, tone }, 480);
    const auto old = processor.getLimiter();
    // Waits, up to about 10 s, until the worker has filed at least 40 history entries.
    for (int i = 0; i < 2000 && old->truePeakHistory.getLastIndex() < 40; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_GE (old->truePeakHistory.getLastIndex(), 40ull);
    // A new rate forces a rebuilt engine.
    processor.prepareToPlay (96000.0, 480);
    const auto rebuilt = processor.getLimiter();
    ASSERT_NE (rebuilt, old);
    // Entry 30 must be carried over unchanged into the rebuilt engine.
    EXPECT_EQ (rebuilt->truePeakHistory.readValue (30), old->truePeakHistory.readValue (30));
    EXPECT_EQ (rebuilt->getLatencyInSamples(), processor.getLatencySamples());
}

TEST (KoluLimiterAudioProcessor, AHostWithoutTransportIsLimitedAllTheTime)
{
    KoluLimiterAudioProcessor processor;
    // No play head is set, so the processor has no transport to follow.
    setParameter (processor, "Threshold", -6.0f);
    processor.prepareToPlay (48000.0, 512);
    const auto loud = test::makeSine (48000.0, 1000.0, 1.0, 48000);
    const auto output = runProcessor (processor, { loud, loud }, 512);
    EXPECT_TRUE (processor.limitingActive.load());
    float peak = 0.0f;
    // The first 4800 samples, 0.1 s at 48 kHz, are skipped, so the check covers the settled
    // output.
    for (std::size_t i = 4800; i < output[0].size(); ++i)
        peak = std::max (peak, std::abs (output[0][i]));
    // The sample peak, in dBFS, must stay under -5.9.
    EXPECT_LT (20.0f * std::log10 (peak), -5.9f);
}

namespace
{
/** How a test drives the processor: synchronised to a playing or stopped transport, or not
    synchronised with the play button on or off. */
struct TransportMode
{
    const char* label;
    bool synchronised;
    bool playing;
};

// The four combinations of following the host and playing that runInMode can drive.
const TransportMode transportModes[] = {
    { "synchronised, playing", true, true },
    { "synchronised, stopped", true, false },
    { "not synchronised, play button off", false, false },
    { "not synchronised, play button on", false, true },
};

// Runs input through the processor in 512-sample blocks under a local play head and returns what
// came out. Samples past the last whole block stay zero: 48000 samples give 93 blocks and leave
// 384 zeros.
Channels runInMode (KoluLimiterAudioProcessor& processor, const TransportMode& mode, const Channels& input)
{
    test::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.IsSynchronisedToHost = mode.synchronised;
    // Without host sync, the play flag alone turns limiting on or off.
    if (!mode.synchronised)
        processor.limitingActive = mode.playing;
    Channels output (2, std::vector<float> (input[0].size()));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start + 512 <= input[0].size(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, 512);
        // A stopped transport stays at position 0; a playing one advances by one block each time.
        playHead.set (mode.playing ? (long long) start : 0, mode.playing);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy_n (buffer.getReadPointer (c), 512, output[(std::size_t) c].begin() + (long) start);
    }
    // The play head is local, so the processor must stop pointing at it before the function
    // returns.
    processor.setPlayHead (nullptr);
    return output;
}
} // namespace

TEST (KoluLimiterAudioProcessor, EveryModeDelaysByTheReportedLatencyAndHoldsTheThreshold)
{
    const double rate = 48000.0;
    const auto length = (std::size_t) rate;
    // Quiet white noise at 0.05 on each channel, with distinct seeds 1 and 2.
    const Channels quiet{ test::makeWhiteNoise (length, 0.05, 1), test::makeWhiteNoise (length, 0.05, 2) };
    // Pink noise at +12 dB, so it is far above the -6 dB threshold.
    const Channels loud{ test::makePinkNoise (length, test::decibelsToGain (12.0), 3),
                         test::makePinkNoise (length, test::decibelsToGain (12.0), 4) };
    for (const auto& mode : transportModes)
    {
        SCOPED_TRACE (mode.label);
        KoluLimiterAudioProcessor processor;
        setParameter (processor, "Threshold", -6.0f);
        processor.prepareToPlay (rate, 512);
        const int latency = processor.getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto passed = runInMode (processor, mode, quiet);
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ (test::delayByCrossCorrelation (quiet[c], passed[c], 2 * latency), latency) << "channel " << c;

        const auto limited = runInMode (processor, mode, loud);
        // The reference true-peak meter must stay within 0.1 dB of the -6 dB threshold.
        EXPECT_LE (test::measureReference (limited, rate).truePeakDb, -6.0 + 0.1);
    }
}

TEST (KoluLimiterAudioProcessor, TheThresholdHoldsFromTheFirstSampleOfEveryEngine)
{
    // Loud material from the very first sample the limiter takes, at low thresholds, after every way a
    // limiter comes to limit: new, restored, reset, or told its threshold by the host just before playing.
    constexpr double rate = 48000.0;
    // Half a second of a sine at 11999 Hz, just under a quarter of the rate, with amplitude 2.0,
    // paired below with loud pink noise.
    const auto sine = test::makeSine (rate, rate / 4.0 - 1.0, 2.0, (std::size_t) rate / 2);
    const Channels loud{ sine, test::makePinkNoise (sine.size(), test::decibelsToGain (12.0), 5) };
    struct Start
    {
        const char* label;
        std::function<void (KoluLimiterAudioProcessor&, float threshold)> start;
    };
    // Saves a separate processor's state after 4096 silent samples, enough for the threshold ramp
    // to finish.
    const auto stateWithThreshold = [] (float threshold)
    {
        KoluLimiterAudioProcessor saved;
        saved.prepareToPlay (48000.0, 512);
        setParameter (saved, "Threshold", threshold);
        runProcessor (saved, constantStereo (0.0f, 4096), 512);
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        return state;
    };
    // Six ways a threshold reaches an engine, each ending just before the first loud block.
    const Start starts[] = {
        { "threshold set before the preparation",
          [] (auto& p, float t)
          {
              setParameter (p, "Threshold", t);
              p.prepareToPlay (rate, 512);
          } },
        { "threshold automated after the preparation",
          [] (auto& p, float t)
          {
              p.prepareToPlay (rate, 512);
              setParameter (p, "Threshold", t);
          } },
        { "state restored into a prepared instance",
          [&] (auto& p, float t)
          {
              p.prepareToPlay (rate, 512);
              const auto state = stateWithThreshold (t);
              p.setStateInformation (state.getData(), (int) state.getSize());
          } },
        { "state restored before the preparation",
          [&] (auto& p, float t)
          {
              const auto state = stateWithThreshold (t);
              p.setStateInformation (state.getData(), (int) state.getSize());
              p.prepareToPlay (rate, 512);
          } },
        { "reset after the threshold changed",
          [] (auto& p, float t)
          {
              p.prepareToPlay (rate, 512);
              runProcessor (p, constantStereo (0.0f, 2048), 512);
              setParameter (p, "Threshold", t);
              p.resetLimiter();
          } },
        { "threshold automated right after a reset",
          [] (auto& p, float t)
          {
              p.prepareToPlay (rate, 512);
              p.resetLimiter();
              setParameter (p, "Threshold", t);
          } },
    };
    // Three thresholds times six starts give 18 cases. Each uses a fresh processor, limiting on
    // without sync, and must hold the threshold within 0.1 dB from its first sample.
    for (const float threshold : { -20.0f, -40.0f, -60.0f })
        for (const auto& start : starts)
        {
            SCOPED_TRACE (std::string (start.label) + ", threshold " + std::to_string ((int) threshold));
            KoluLimiterAudioProcessor processor;
            processor.IsSynchronisedToHost = false;
            processor.limitingActive = true;
            start.start (processor, threshold);
            const auto output = runProcessor (processor, loud, 512);
            EXPECT_LE (test::measureReference (output, rate).truePeakDb, threshold + 0.1);
        }
}
} // namespace kolu_limiter_audio_processor_test
