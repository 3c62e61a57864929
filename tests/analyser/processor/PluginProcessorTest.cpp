/*
 * Tests the loudness-analyser audio processor through its plug-in interface: fixed answers,
 * latency, transport following, channel layouts, meter rebuilding and error reporting. Each test
 * builds its own processor, sets its input count and flags, calls prepareToPlay and then feeds
 * audio through the shared helper runBlocks, which returns the processed channels. The readings
 * are compared with a single-threaded reference meter, or the output is checked sample by sample
 * against the input shifted by the reported latency. Preparation decides whether the meter is
 * kept, carried over to new settings or built afresh, and several tests check which of these
 * happens.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "support/Alignment.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kolu::test::plugin_processor_test
{
namespace
{
// Sample rate and host block size used by most tests; the carry-over tests derive positions from
// their ratio to other rates.
constexpr double rate = 48000.0;
constexpr int block = 512;

// Builds two identical channels of a sine, so both channels of a stereo meter see the same
// content; seconds × rate gives the length, e.g. 0.05 s at 48 kHz is 2400 samples.
std::vector<std::vector<float>> stereoSine (double amplitude, double seconds, double sampleRate = rate)
{
    const auto sine = makeSine (sampleRate, 997.0, amplitude, (std::size_t) (sampleRate * seconds));
    return { sine, sine };
}

/** A processor metering freely (not following a transport), prepared for stereo. */
struct FreeMetering
{
    // Input count and flags are set before prepareToPlay, so the meter built there has two
    // channels and metering does not wait for a host transport.
    FreeMetering (double sampleRate = rate, int blockSize = block)
    {
        setInputCount (processor, 2);
        processor.IsSynchronisedToHost = false;
        processor.meteringActive = true;
        processor.prepareToPlay (sampleRate, blockSize);
    }
    KoluLoudnessSuiteAudioProcessor processor;
};

TEST (AnalyserProcessor, ConstructionAndFixedAnswers)
{
    KoluLoudnessSuiteAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Kolu Loudness Suite");
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_TRUE (processor.audioSuiteRequiresAnalysis());
    EXPECT_TRUE (processor.audioSuiteOptionalAnalysis());
    EXPECT_FALSE (processor.isAudioSuite);
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, "EBU R-128 v.3");
    EXPECT_EQ (processor.getMeter(), nullptr);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
    EXPECT_EQ (processor.exceptionStatus.getExceptionMessage(), "noException");

    // Before any preparation a block passes as it is.
    auto input = stereoSine (0.1, 0.05);
    // With no meter yet (getMeter was null above), the output equals the input exactly, with no
    // latency shift.
    EXPECT_EQ (runBlocks (processor, input, block), input);

    // An unknown preset name is ignored and the previous preset stays; a known name switches to
    // it.
    processor.SetCurrentPreset ("No such preset");
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, "EBU R-128 v.3");
    processor.SetCurrentPreset ("Spotify");
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, "Spotify");
}

TEST (AnalyserProcessor, OutputIsTheInputDelayedByExactlyTheReportedLatency)
{
    struct Case
    {
        double sampleRate;
        int hostBlock;
        const char* label;
    };
    // The third case uses host blocks of 1300 against a prepared size of 512, so each block must
    // be split, e.g. 1300 = 512 + 512 + 276.
    for (const auto& c : { Case{ 44100.0, 512, "44.1 kHz" }, Case{ 48000.0, 512, "48 kHz" },
                           Case{ 48000.0, 1300, "blocks longer than prepared, metered in pieces" } })
    {
        FreeMetering f (c.sampleRate, 512);
        const int latency = f.processor.getLatencySamples();
        ASSERT_GT (latency, 0) << c.label;
        // The processor reports to the host the meter's own latency, so the two values must agree
        // for the delay check below to mean anything.
        ASSERT_EQ (latency, f.processor.getMeter()->getLatencyInSamples()) << c.label;
        const auto noise = makeWhiteNoise ((std::size_t) (c.sampleRate / 2), 0.3);
        const auto output = runBlocks (f.processor, { noise, noise }, c.hostBlock);
        for (std::size_t k = 0; k < noise.size(); ++k)
        {
            // The first latency samples are zeros from the empty delay line; after that sample k
            // holds input k − latency, e.g. with latency L sample L + 3 is noise[3]. Equality is
            // exact, not approximate.
            const float expected = k < (std::size_t) latency ? 0.0f : noise[k - (std::size_t) latency];
            ASSERT_EQ (output[0][k], expected) << c.label << " sample " << k;
            ASSERT_EQ (output[1][k], expected) << c.label << " sample " << k;
        }
    }
}

TEST (AnalyserProcessor, ReadingsEqualTheSingleThreadedMeter)
{
    FreeMetering f;
    const auto input = stereoSine (0.1, 8.0);
    const auto noise = makePinkNoise (input[0].size(), 0.5);
    // Left is a sine and right is pink noise, so a channel swap or mix-up would change the
    // readings.
    std::vector<std::vector<float>> programme{ input[0], noise };
    runBlocks (f.processor, programme, block);

    const auto preset = f.processor.getCurrentPreset().preset;
    // The reference gets the same rate, block size, layout, preset and warnings as the processor's
    // meter, so any difference comes from the multi-threaded path.
    SingleThreadedLoudnessMeter reference ({ true, false, 8.0f, 4.0f, preset.MaxTruePeak }, (float) rate, block,
                                           ChannelConfiguration (Stereo), preset,
                                           f.processor.getCurrentPreset().warnings, 300);
    std::vector<float> left (block), right (block);
    // Only whole blocks are fed; 8 s at 48 kHz is 384000 samples, exactly 750 blocks of 512, so
    // nothing is left out.
    for (std::size_t start = 0; start + block <= programme[0].size(); start += block)
    {
        std::copy_n (programme[0].begin() + (long) start, block, left.begin());
        std::copy_n (programme[1].begin() + (long) start, block, right.begin());
        float* channels[]{ left.data(), right.data() };
        reference.ProcessBlock (block, channels);
    }
    // The reference computes integrated loudness and range only when asked, so both are updated
    // before comparison.
    reference.updateIntegratedLoudness();
    reference.updateLoudnessRange();

    auto meter = f.processor.getMeter();
    // The multi-threaded meter is drained before its readings are read, so values still queued for
    // its workers are included.
    meter->drainNow();
    EXPECT_FLOAT_EQ (meter->integratedLoudness.load(), reference.integratedLoudness.load());
    EXPECT_FLOAT_EQ (meter->loudnessRange.load(), reference.loudnessRange.load());
    EXPECT_FLOAT_EQ (meter->truePeakHistory.GetMaxValue(), reference.truePeakHistory.GetMaxValue());
    EXPECT_EQ (meter->momentaryHistory.getLastIndex(), reference.momentaryHistory.getLastIndex());
    // Every short-term value up to the reference's last index must match, not just the final one.
    for (unsigned long long i = 0; i <= reference.shortTermHistory.getLastIndex(); ++i)
        ASSERT_FLOAT_EQ (meter->shortTermHistory.readValue (i), reference.shortTermHistory.readValue (i)) << i;
}

TEST (AnalyserProcessor, PreparationKeepsCarriesOverOrBuildsAfresh)
{
    FreeMetering f;
    runBlocks (f.processor, stereoSine (0.1, 6.0), block);
    auto first = f.processor.getMeter();
    first->drainNow();
    const float integrated = first->integratedLoudness.load();
    ASSERT_TRUE (std::isfinite (integrated));
    const auto firstPosition = first->maxPosition.load();

    // Same rate, block size and inputs: the very same meter, whatever the preset name says.
    f.processor.SetCurrentPreset ("Spotify");
    // Rate, block size and input count are unchanged, so the meter object is kept even though the
    // current preset now differs.
    f.processor.prepareToPlay (rate, block);
    EXPECT_EQ (f.processor.getMeter(), first);

    // A new rate: the history goes on at the same time, positions scaled, readings at once.
    f.processor.prepareToPlay (96000.0, block);
    auto carried = f.processor.getMeter();
    ASSERT_NE (carried, first);
    EXPECT_EQ (carried->sampleRate, 96000.0f);
    // Positions scale by the rate ratio, 96000 / 48000 = 2, so the same point in time keeps its
    // place in the history.
    EXPECT_EQ (carried->maxPosition.load(), firstPosition * 2);
    EXPECT_EQ (carried->preset.Name, "EBU R-128 v.3") << "the meter keeps measuring with its own preset";
    EXPECT_FLOAT_EQ (carried->integratedLoudness.load(), integrated);
    for (unsigned long long i = 0; i <= first->momentaryHistory.getLastIndex(); ++i)
        ASSERT_FLOAT_EQ (carried->momentaryHistory.readValue (i), first->momentaryHistory.readValue (i)) << i;

    // A new block size carries over too.
    f.processor.prepareToPlay (96000.0, 1024);
    auto resized = f.processor.getMeter();
    EXPECT_NE (resized, carried);
    EXPECT_EQ (resized->maxBlockSize, 1024);
    EXPECT_FLOAT_EQ (resized->integratedLoudness.load(), integrated);

    // Another input count: a fresh meter at position 0 with the layout of that count.
    setInputCount (f.processor, 6);
    f.processor.prepareToPlay (96000.0, 1024);
    auto fresh = f.processor.getMeter();
    EXPECT_NE (fresh, resized);
    EXPECT_EQ (fresh->channelConfiguration.type, L_R_C_Ls_Rs_LFE);
    EXPECT_EQ (fresh->maxPosition.load(), 0u);
    EXPECT_TRUE (std::isinf (fresh->integratedLoudness.load()));
}

// A processor whose carry-over of the measured content fails, as running out of memory would make it.
class FailingCarryOver : public KoluLoudnessSuiteAudioProcessor
{
protected:
    // Throws in place of copying the old meter's content, so the rate change below takes the
    // failure path.
    void carryOverContent (MultiThreadedLoudnessMeter&, MultiThreadedLoudnessMeter&, double) override
    {
        throw std::runtime_error ("carry-over failed");
    }
};

TEST (AnalyserProcessor, AFailedCarryOverMetersAfreshInsteadOfFreezing)
{
    FailingCarryOver processor;
    setInputCount (processor, 2);
    processor.IsSynchronisedToHost = false;
    processor.meteringActive = true;
    processor.prepareToPlay (rate, block);
    runBlocks (processor, stereoSine (0.1, 2.0), block);
    const auto first = processor.getMeter();

    // The rate change triggers carry-over, which throws; the processor records the message and
    // still ends up with a meter at the new rate.
    processor.prepareToPlay (96000.0, block);
    EXPECT_TRUE (processor.exceptionStatus.exceptionOccurred.load());
    EXPECT_EQ (processor.exceptionStatus.getExceptionMessage(), "carry-over failed");
    const auto fresh = processor.getMeter();
    ASSERT_NE (fresh, nullptr);
    // The replacement starts at position 0 rather than reusing the meter whose carry-over failed.
    EXPECT_NE (fresh, first) << "the stopped meter is not put back";
    EXPECT_EQ (fresh->sampleRate, 96000.0f);
    EXPECT_EQ (fresh->maxPosition.load(), 0u);

    // Its workers run: what is metered now reaches its readings.
    runBlocks (processor, stereoSine (0.1, 1.0, 96000.0), block);
    // Polls until the new meter's workers have filled the momentary display, showing they were
    // started.
    EXPECT_TRUE (eventually (
        [&fresh]
        {
            std::lock_guard lock (fresh->momentaryDisplayMutex);
            return !fresh->momentaryDisplay.empty();
        }));

    // The next preparation at the same settings keeps it.
    processor.prepareToPlay (96000.0, block);
    EXPECT_EQ (processor.getMeter(), fresh);
}

TEST (AnalyserProcessor, ARestoredMeterWithAnUnknownPresetSurvivesPreparations)
{
    FreeMetering f;
    auto preset = f.processor.getCurrentPreset().preset;
    preset.Name = "A preset only the session knows";
    preset.IsFactoryPreset = false;
    auto restored = std::make_shared<MultiThreadedLoudnessMeter> (
        LimiterConfiguration{ true, false, 8.0f, 4.0f, preset.MaxTruePeak }, (float) rate, block,
        ChannelConfiguration (Stereo), preset, WarningSettings{}, 50, 0, 0, 300);
    // Installs a meter whose preset is not a factory one; the two preparations at unchanged
    // settings must not replace it or fall back to a known preset.
    f.processor.replaceMeter (restored);
    f.processor.prepareToPlay (rate, block);
    f.processor.prepareToPlay (rate, block);
    EXPECT_EQ (f.processor.getMeter(), restored);
    EXPECT_EQ (f.processor.getMeter()->preset.Name, "A preset only the session knows");
}

TEST (AnalyserProcessor, FollowsTheHostTransport)
{
    KoluLoudnessSuiteAudioProcessor processor;
    ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (rate, block);
    auto meter = processor.getMeter();
    // Eight blocks, 8 × 512 = 4096 samples.
    const auto input = stereoSine (0.1, (double) block * 8 / rate);
    const int latency = processor.getLatencySamples();

    // Playing from 0: metered, delayed.
    runBlocks (processor, input, block, [&] (long long start) { playHead.play (start); });
    EXPECT_TRUE (processor.meteringActive.load());
    // Playing from 0 through 4096 samples leaves the meter at position 4096.
    EXPECT_EQ (meter->currentPosition.load(), (unsigned long long) input[0].size());

    // Blocks without a position keep metering.
    playHead.none();
    runBlocks (processor, input, block);
    EXPECT_TRUE (processor.meteringActive.load());
    EXPECT_EQ (meter->currentPosition.load(), 2 * (unsigned long long) input[0].size());

    // Stopped: paused, warm-up 0, audio passes unmetered, as late as the latency.
    const auto stoppedAt = (long long) meter->currentPosition.load();
    // Each block reports the stopped position with playing false, which pauses the meter and holds
    // its position.
    const auto passed = runBlocks (processor, input, block, [&] (long long) { playHead.play (stoppedAt, false); });
    EXPECT_FALSE (processor.meteringActive.load());
    EXPECT_TRUE (meter->meterPaused.load());
    EXPECT_EQ (meter->latencyWarmUpSamples.load(), 0);
    EXPECT_EQ (meter->currentPosition.load(), (unsigned long long) stoppedAt);
    // Samples before the latency come from the previous run's tail, so only samples from the
    // latency onwards are compared with the shifted input.
    for (std::size_t k = (std::size_t) latency; k < input[0].size(); ++k)
        ASSERT_EQ (passed[0][k], input[0][k - (std::size_t) latency]) << k;

    // Playing again elsewhere: the meter's chain starts empty; until it gives audio back, the output is
    // what the pass-through holds, the input a latency earlier, so nothing is lost or moved.
    const long long seekTo = 480000;
    // 480000 samples is 10 s at 48 kHz; playing resumes there, and the position ends at 480000 +
    // 4096.
    const auto resumed = runBlocks (processor, input, block, [&] (long long start) { playHead.play (seekTo + start); });
    EXPECT_FALSE (meter->meterPaused.load());
    EXPECT_EQ (meter->currentPosition.load(), (unsigned long long) (seekTo + (long long) input[0].size()));
    const auto end = input[0].size();
    // The first latency output samples are the last latency samples of the stopped run's input,
    // e.g. resumed[0][0] is input[0][4096 − latency].
    for (int k = 0; k < latency; ++k)
        ASSERT_EQ (resumed[0][(std::size_t) k], input[0][end - (std::size_t) latency + (std::size_t) k]) << k;
    // After the delay, output sample latency + 100 is input sample 100 of this run.
    EXPECT_EQ (resumed[0][(std::size_t) latency + 100], input[0][100]);

    // A negative time or a non-synchronised processor leaves the transport alone.
    playHead.play (-5, false);
    runBlocks (processor, input, block);
    EXPECT_TRUE (processor.meteringActive.load());
    // A processor not synchronised to the host ignores the stopped transport altogether.
    processor.IsSynchronisedToHost = false;
    playHead.play (0, false);
    runBlocks (processor, input, block);
    EXPECT_TRUE (processor.meteringActive.load());
    processor.setPlayHead (nullptr);
}

TEST (AnalyserProcessor, TheEditOriginCountsInSeconds)
{
    KoluLoudnessSuiteAudioProcessor processor;
    ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (rate, block);
    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSamples (1000);
    info.setIsPlaying (true);
    info.setEditOriginTime (1.5);
    playHead.position = info;
    runBlocks (processor, stereoSine (0.1, (double) block / rate), block);
    // The edit origin is in seconds: 1.5 s × 48000 = 72000 samples, added to the 1000-sample time,
    // plus one block of 512 metered, gives 73512.
    EXPECT_EQ (processor.getMeter()->currentPosition.load(), (unsigned long long) (1000 + 72000 + block));
    processor.setPlayHead (nullptr);
}

TEST (AnalyserProcessor, LayoutsForEveryInputCountAndStoredMisfits)
{
    const ChannelConfigurationType expected[]{ Mono,
                                               Stereo,
                                               L_R_C,
                                               L_R_Ls_Rs,
                                               L_R_C_Ls_Rs,
                                               L_R_C_Ls_Rs_LFE,
                                               L_R_C_Ls_Rs_Cs_LFE,
                                               L_R_C_Lss_Rss_LsR_RsR_LFE,
                                               L_R_C_Lss_Rss_LsR_RsR_tsL_tsR,
                                               L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR };
    // Each input count from 1 to 10 must yield the layout at index inputs − 1 in the table above,
    // without an exception.
    for (int inputs = 1; inputs <= 10; ++inputs)
    {
        KoluLoudnessSuiteAudioProcessor processor;
        ASSERT_TRUE (setInputCount (processor, inputs)) << inputs;
        processor.prepareToPlay (rate, block);
        ASSERT_NE (processor.getMeter(), nullptr) << inputs;
        EXPECT_EQ (processor.getMeter()->channelConfiguration.type, expected[inputs - 1]) << inputs;
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << inputs;
    }

    struct Misfit
    {
        const char* stored;
        const char* label;
    };
    // A stored layout that does not fit two channels, or that names no layout, falls back to
    // stereo without recording an exception, on first and repeated preparation.
    for (const auto& m : { Misfit{ "L_R_C_Ls_Rs_LFE", "5.1 under the stereo key" }, Misfit{ "Nonsense", "unknown" } })
    {
        KoluLoudnessSuiteAudioProcessor processor;
        processor.settings.WriteSettings ([&] (juce::PropertySet& s)
                                          { s.setValue ("ConfigurationFor2Channels", m.stored); });
        processor.prepareToPlay (rate, block);
        ASSERT_NE (processor.getMeter(), nullptr) << m.label;
        EXPECT_EQ (processor.getMeter()->channelConfiguration.type, Stereo) << m.label;
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << m.label;
        processor.prepareToPlay (rate, block);
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << m.label;
        // The stored value is removed again so it does not remain for the next case.
        processor.settings.WriteSettings ([&] (juce::PropertySet& s) { s.removeValue ("ConfigurationFor2Channels"); });
    }

    KoluLoudnessSuiteAudioProcessor processor;
    setInputCount (processor, 6);
    // A layout with fewer channels than the inputs is accepted, as stereo on six inputs here.
    EXPECT_NO_THROW (processor.SetCurrentChannelConfiguration (Stereo));
    setInputCount (processor, 2);
    // A layout with more channels than the inputs throws with a message naming the layout and the
    // count; ADD_FAILURE marks the case where nothing was thrown.
    try
    {
        processor.SetCurrentChannelConfiguration (L_R_C_Ls_Rs_LFE);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "5.1 Surround is not a valid configuration for 2 channels");
    }
}

TEST (AnalyserProcessor, RefusesLayoutsItCannotMeterAndKeepsItsOwn)
{
    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };
    std::vector<Case> cases;
    // Equal input and output counts from 1 to 10 are accepted; 0 and counts above 10 are refused,
    // as are unequal or disabled input and output pairs.
    for (int n = 1; n <= 10; ++n)
        cases.push_back ({ n, n, true });
    for (const auto n : { 0, 11, 12, 16, 32 })
        cases.push_back ({ n, n, false });
    for (const auto& [in, out] : { std::pair{ 2, 6 }, std::pair{ 6, 2 }, std::pair{ 2, 0 }, std::pair{ 0, 2 } })
        cases.push_back ({ in, out, false });

    // Zero channels maps to a disabled bus rather than a set of zero discrete channels.
    const auto channelSet = [] (int n)
    { return n > 0 ? juce::AudioChannelSet::discreteChannels (n) : juce::AudioChannelSet::disabled(); };
    for (const auto& c : cases)
    {
        const auto label = juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out";
        KoluLoudnessSuiteAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (c.inputs));
        layout.outputBuses.add (channelSet (c.outputs));
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << label;
        EXPECT_EQ (processor.setBusesLayout (layout), c.accepted) << label;
        // A refused layout leaves the stereo one in place, which meters.
        const int expected = c.accepted ? c.inputs : 2;
        EXPECT_EQ (processor.getTotalNumInputChannels(), expected) << label;
        EXPECT_EQ (processor.getTotalNumOutputChannels(), expected) << label;
        // Even after a refused layout, preparation builds a meter for the stereo layout without
        // error.
        processor.prepareToPlay (rate, block);
        EXPECT_NE (processor.getMeter(), nullptr) << label;
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << label;
    }

    // The 7.1.4 layout a host offers for a height track: twelve channels, more than any layout carries.
    KoluLoudnessSuiteAudioProcessor processor;
    // 7.1.4 has 12 channels and is refused; 7.1.2 has 10 and is accepted.
    EXPECT_FALSE (processor.setBusesLayout (
        { { juce::AudioChannelSet::create7point1point4() }, { juce::AudioChannelSet::create7point1point4() } }));
    EXPECT_TRUE (processor.setBusesLayout (
        { { juce::AudioChannelSet::create7point1point2() }, { juce::AudioChannelSet::create7point1point2() } }));
}

TEST (AnalyserProcessor, AWorkerErrorIsRecordedOnceAndANewMeterMeters)
{
    FreeMetering f;
    auto failing = f.processor.getMeter();
    // A hand-made value is pushed into the meter's momentary queue, and the test waits until the
    // meter reports a worker error.
    failing->momentaryQueue.push (HistoryValue{ 777, -20.0f, true });
    ASSERT_TRUE (eventually ([&] { return failing->hasWorkerError(); }));

    const auto input = stereoSine (0.1, 0.2);
    // Once the error is seen, blocks are recorded as an exception and pass through unmetered,
    // still delayed by the latency.
    const auto passed = runBlocks (f.processor, input, block);
    EXPECT_TRUE (f.processor.exceptionStatus.exceptionOccurred.load());
    const auto message = f.processor.exceptionStatus.getExceptionMessage();
    EXPECT_FALSE (message.isEmpty());
    const auto latency = (std::size_t) f.processor.getLatencySamples();
    for (std::size_t k = latency; k < input[0].size(); ++k)
        ASSERT_EQ (passed[0][k], input[0][k - latency]) << "blocks pass unmetered, as late as the latency: " << k;

    // A later message is set by hand; processing more blocks must not overwrite it with the worker
    // error again.
    f.processor.NotifyException (std::runtime_error ("something later"));
    runBlocks (f.processor, input, block);
    EXPECT_EQ (f.processor.exceptionStatus.getExceptionMessage(), "something later")
        << "recorded once, not every block";

    const auto current = f.processor.getCurrentPreset();
    // Resetting with the same preset builds a new meter in place of the failed one, and that meter
    // measures normally.
    f.processor.resetMeter (current.preset, current.warnings, 300, Stereo);
    auto next = f.processor.getMeter();
    ASSERT_NE (next, failing);
    runBlocks (f.processor, stereoSine (0.1, 2.0), block);
    next->drainNow();
    EXPECT_FALSE (next->hasWorkerError());
    EXPECT_TRUE (std::isfinite (next->integratedLoudness.load()));
}

TEST (AnalyserProcessor, ABufferWithFewerChannelsThanTheMeterPassesUnmetered)
{
    FreeMetering f;
    juce::AudioBuffer<float> mono (1, block);
    for (int i = 0; i < block; ++i)
        mono.setSample (0, i, 0.25f);
    juce::MidiBuffer midi;
    // A one-channel buffer on a processor prepared for stereo is delayed but not metered, so the
    // position stays 0 and no exception is recorded.
    f.processor.processBlock (mono, midi);
    EXPECT_EQ (mono.getSample (0, 0), 0.0f) << "as late as the latency";
    // If the latency is under 512, the last sample holds input from earlier in the block, 0.25;
    // otherwise it is still inside the delay and 0.
    EXPECT_EQ (mono.getSample (0, block - 1), f.processor.getLatencySamples() < block ? 0.25f : 0.0f);
    EXPECT_EQ (f.processor.getMeter()->currentPosition.load(), 0u);
    EXPECT_FALSE (f.processor.exceptionStatus.exceptionOccurred.load());
}

TEST (AnalyserProcessor, ADialogueGatedPresetIsReported)
{
    FreeMetering f;
    auto preset = MeterPreset::GetFactoryPresets (true).at ("Netflix Original");
    auto before = f.processor.getMeter();
    f.processor.resetMeter (preset, WarningSettings{}, 300, Stereo);
    // The dialogue-gated preset is refused: the meter object stays the same and the reason is
    // reported as the exception message.
    EXPECT_EQ (f.processor.getMeter(), before);
    EXPECT_EQ (f.processor.exceptionStatus.getExceptionMessage(),
               "Loaded preset requires dialogue gating but Dialogue Intelligence is disabled");
}
TEST (AnalyserProcessor, EveryModeDelaysByTheReportedLatency)
{
    // The host delays every other track by the latency the plug-in reports, whatever the plug-in's mode: the
    // output must be the input exactly that late, metered or not, in every channel.
    struct Mode
    {
        const char* label;
        bool synchronised;
        bool playing;
        ChannelConfigurationType layout;
    };
    const Mode modes[] = {
        { "synchronised, playing", true, true, Stereo },
        { "synchronised, stopped", true, false, Stereo },
        { "not synchronised, metering off", false, false, Stereo },
        { "not synchronised, metering on", false, true, Stereo },
        { "a mono layout on a stereo instance, metering", false, true, Mono },
        { "a mono layout on a stereo instance, stopped", true, false, Mono },
    };
    // One second of noise per channel, 48000 samples.
    const auto length = (std::size_t) rate;
    const std::vector<std::vector<float>> noise{ makeWhiteNoise (length, 0.2, 1), makeWhiteNoise (length, 0.2, 2) };
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.label);
        KoluLoudnessSuiteAudioProcessor processor;
        setInputCount (processor, 2);
        ScriptedPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.SetCurrentChannelConfiguration (mode.layout);
        processor.IsSynchronisedToHost = mode.synchronised;
        processor.meteringActive = mode.playing;
        processor.prepareToPlay (rate, block);
        ASSERT_EQ (processor.getMeter()->channelConfiguration.type, mode.layout);
        const int latency = processor.getLatencySamples();
        ASSERT_GT (latency, 0);
        const auto output = runBlocks (
            processor, noise, block, [&] (long long start) { playHead.play (mode.playing ? start : 0, mode.playing); });
        for (std::size_t c = 0; c < 2; ++c)
        {
            // Cross-correlation over a window of twice the latency must find exactly the latency,
            // before the sample-exact check confirms it.
            EXPECT_EQ (delayByCrossCorrelation (noise[c], output[c], 2 * latency), latency) << "channel " << c;
            for (std::size_t k = 0; k < length; ++k)
                ASSERT_EQ (output[c][k], k < (std::size_t) latency ? 0.0f : noise[c][k - (std::size_t) latency])
                    << "channel " << c << " sample " << k;
        }
        // The position moves only in modes that meter, so the delay holds whether or not the audio
        // was measured.
        EXPECT_EQ (processor.getMeter()->currentPosition.load() > 0, mode.playing) << "metered only while playing";
        processor.setPlayHead (nullptr);
    }
}
} // namespace
} // namespace kolu::test::plugin_processor_test
