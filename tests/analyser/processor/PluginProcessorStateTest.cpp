/*
 * Checks how the processor saves and restores its work: metering sessions written to and loaded
 * from streams, and host states whose XML carries preset, layout, view, limiter switch and a
 * Base64 session. Instance prepares a freely metering processor, meters a three-part programme and
 * drains the meter so every result is in before a save. Snapshot and stateWith let a test edit a
 * saved state's XML and then see whether a restore changed anything. Failed or foreign loads must
 * leave the snapshot equal. Carried-over sessions must meter on at the prepared rate, and a
 * stretch played again must replace what it counted before.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "session/MeteringSessionReader.h"
#include "support/Alignment.h"
#include "support/ErrorText.h"
#include "support/Signals.h"

#include "../session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kolu::test::plugin_processor_state_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr auto damaged = "File is not in the expected format";

/** Quiet, hot (limited, breaking every upper bound) and very quiet thirds. */
std::vector<std::vector<float>> programme (double seconds, double sampleRate = rate)
{
    const auto total = static_cast<std::size_t> (seconds * sampleRate);
    auto signal = makeSine (sampleRate, 997.0, 0.03, total);
    const auto hot = makeSine (sampleRate, 997.0, 1.4, total);
    // For 12 s at 48 kHz, total is 576000: the 0.03 sine up to sample 192000, the 1.4 sine from
    // there up to 384000, the rest below.
    std::copy (hot.begin() + (long) (total / 3), hot.begin() + (long) (2 * total / 3),
               signal.begin() + (long) (total / 3));
    // The last third is a constant level, not a sine.
    std::fill (signal.begin() + (long) (2 * total / 3), signal.end(), 0.0005f);
    return { signal, signal };
}

/** A processor metering freely (not following a transport), with n inputs, prepared unless rate is 0. */
struct Instance
{
    explicit Instance (int inputs = 2, double sampleRate = rate)
    {
        // The input count is set before the preparation, which builds the meter for it.
        setInputCount (processor, inputs);
        processor.IsSynchronisedToHost = false;
        processor.meteringActive = true;
        if (sampleRate > 0.0)
            processor.prepareToPlay (sampleRate, block);
    }

    /** Meters seconds of the programme and waits until every result is in the meter. */
    void meter (double seconds)
    {
        // Limiting is switched on so the hot third is limited and the session records the limiter
        // as on, which loading checks later.
        processor.IsLimiting = true;
        // The programme is made at the instance's own prepared rate, so a 96 kHz instance meters
        // 96 kHz audio.
        runBlocks (processor, programme (seconds, processor.preparedSampleRate), block);
        // Drained so a session saved right after holds every result of the programme.
        processor.getMeter()->drainNow();
    }

    juce::MemoryBlock session() const
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        processor.SaveSession (&out);
        // Flushed before returning, so the block holds everything the session wrote.
        out.flush();
        return bytes;
    }

    std::string load (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        // The error text of the load, or "no error" when it loads, as the tests below compare it.
        return errorOf ([&] { processor.LoadSession (&in); });
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock bytes;
        processor.getStateInformation (bytes);
        return bytes;
    }

    void restore (const juce::MemoryBlock& bytes)
    {
        processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    }

    KoluLoudnessSuiteAudioProcessor processor;
};

/** What a test compares to see that nothing changed. */
struct Snapshot
{
    explicit Snapshot (KoluLoudnessSuiteAudioProcessor& p)
        : meter (p.getMeter().get()), limiting (p.IsLimiting.load()), layout (p.getCurrentChannelConfiguration()),
          preset (p.getCurrentPreset().preset.Name), width (p.WindowWidth), expanded (p.IsViewExpanded)
    {
    }
    bool operator== (const Snapshot&) const = default;

    const void* meter;
    bool limiting;
    std::optional<ChannelConfigurationType> layout;
    std::string preset;
    int width;
    bool expanded;
};

std::unique_ptr<juce::XmlElement> elementOf (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
}

juce::MemoryBlock stateWith (const std::function<void (juce::XmlElement&)> change, const juce::MemoryBlock& from)
{
    // Parsed, changed, then written back in the framing setStateInformation reads, so the edited
    // state goes through the real restore path.
    auto element = elementOf (from);
    change (*element);
    juce::MemoryBlock out;
    AnalyserHostState::writeElement (*element, out);
    return out;
}

/** The bins of a distribution that count any value (a bin whose values were all taken back stays, empty). */
std::map<int, int> countedBins (LoudnessDistribution& distribution)
{
    auto bins = distribution.copyHistogram();
    // Zero-count bins are dropped, so two distributions compare equal when only emptied bins
    // differ.
    std::erase_if (bins, [] (const auto& bin) { return bin.second == 0; });
    return bins;
}

/** The session of a state, with the four stored readings (ignored on loading) cleared. */
MeteringSession comparableSession (const juce::MemoryBlock& state, int channels = 2)
{
    juce::MemoryBlock bytes;
    // The session is the Base64 text of the CachedMeteringSession attribute, read for the given
    // channel count.
    bytes.fromBase64Encoding (elementOf (state)->getStringAttribute ("CachedMeteringSession"));
    juce::MemoryInputStream in (bytes, false);
    auto session = readMeteringSession (in, channels);
    // The four readings are zeroed because loading ignores them, so only the stored measurement is
    // compared.
    session.integratedLoudness = session.loudnessRange = 0.0f;
    session.integratedLoudnessState = session.loudnessRangeState = 0;
    return session;
}
} // namespace

TEST (AnalyserSession, SavedAndLoadedIntoAnotherInstance)
{
    Instance first;
    first.meter (12.0);
    const auto saved = first.session();

    Instance second;
    // A fresh instance loads the session; the meter it builds must match the first one slot for
    // slot.
    ASSERT_EQ (second.load (saved), "no error");
    const auto original = first.processor.getMeter();
    const auto loaded = second.processor.getMeter();
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->maxPosition.load(), original->maxPosition.load());
    EXPECT_EQ (loaded->momentaryDistribution.copyHistogram(), original->momentaryDistribution.copyHistogram());
    EXPECT_NEAR (loaded->integratedLoudness.load(), original->integratedLoudness.load(), 0.01);
    EXPECT_NEAR (loaded->loudnessRange.load(), original->loudnessRange.load(), 0.01);
    for (unsigned long long i = 0; i <= original->momentaryHistory.getLastIndex(); ++i)
        ASSERT_EQ (loaded->momentaryHistory.readValue (i), original->momentaryHistory.readValue (i)) << i;
    EXPECT_TRUE (second.processor.IsLimiting.load());
    EXPECT_EQ (second.processor.getCurrentChannelConfiguration(), std::optional (Stereo));
    // The latency the processor reports to the host follows the loaded meter.
    EXPECT_EQ (second.processor.getLatencySamples(), loaded->getLatencyInSamples());

    // The loaded meter meters on from where the session stopped.
    second.meter (1.0);
    // Metering one more second moves the position past the saved one, so the session went on
    // rather than restarting.
    EXPECT_GT (second.processor.getMeter()->maxPosition.load(), original->maxPosition.load());
}

TEST (AnalyserSession, SavingWithoutAMeterIsRefused)
{
    Instance unprepared (2, 0.0);
    // Prepared at rate 0 means no preparation and so no meter; saving is refused with this text.
    EXPECT_EQ (errorOf ([&] { unprepared.session(); }), "No metering session to save");
}

TEST (AnalyserSession, AFailedLoadChangesNothing)
{
    Instance source;
    source.meter (4.0);
    const auto saved = source.session();
    auto record = [&]
    {
        juce::MemoryInputStream in (saved, false);
        return readMeteringSession (in, 2);
    }();

    auto versionFour = saved;
    // Setting byte 4 to 4 gives the "version 4" case, refused with the version message below.
    static_cast<char*> (versionFour.getData())[4] = 4;
    auto badMagic = saved;
    // Flipping the low bit of byte 1 gives the "bad magic" case, refused as a damaged file.
    static_cast<char*> (badMagic.getData())[1] ^= 1;
    // Each of these is the parsed record with one field changed, streamed again by streamOfRecord,
    // so only that field can cause the refusal.
    auto monoLayoutOnStereo = record;
    monoLayoutOnStereo.channelConfigurationType = L_R_C_Ls_Rs_LFE;
    auto dialoguePreset = record;
    dialoguePreset.preset.UseDialogueGating = true;
    auto wrongBlockSize = record;
    wrongBlockSize.rmsHistory.blockSize += 1;

    struct Case
    {
        const char* label;
        int inputs;
        juce::MemoryBlock stream;
        std::string expected;
    };
    const Case cases[] = {
        { "stereo session into six channels", 6, saved,
          "Session has been saved with 2 channels but plugin is loaded with 6 channels" },
        { "version 4", 2, versionFour, "File has been saved using a different version of the software" },
        { "bad magic", 2, badMagic, damaged },
        { "cut short", 2, juce::MemoryBlock (saved.getData(), saved.getSize() - 3), damaged },
        { "a layout the inputs cannot carry", 2, streamOfRecord (monoLayoutOnStereo),
          "5.1 Surround is not a valid configuration for 2 channels" },
        { "a preset the meter refuses", 2, streamOfRecord (dialoguePreset),
          "Loaded preset requires dialogue gating but Dialogue Intelligence is disabled" },
        { "a history of another block size", 2, streamOfRecord (wrongBlockSize),
          StoredHistory::blockSizeMismatchMessage },
    };
    for (const auto& c : cases)
    {
        Instance target (c.inputs);
        target.meter (1.0);
        // Limiter off and preset Spotify, while the saved session limits, so a load that applied
        // either before failing would show in the snapshot.
        target.processor.IsLimiting = false;
        target.processor.SetCurrentPreset ("Spotify");
        const Snapshot before (target.processor);
        EXPECT_EQ (target.load (c.stream), c.expected) << c.label;
        // The whole snapshot, meter address included, must be what it was before the failed load.
        EXPECT_TRUE (Snapshot (target.processor) == before) << c.label;
    }
}

TEST (AnalyserSession, ASessionMetersOnAtThePreparedRate)
{
    Instance source;
    source.meter (4.0);
    const auto saved = source.session();
    const auto storedPosition = source.processor.getMeter()->maxPosition.load();

    // Prepared at another rate: carried over at once.
    Instance at96 (2, 96000.0);
    ASSERT_EQ (at96.load (saved), "no error");
    EXPECT_EQ (at96.processor.getMeter()->sampleRate, 96000.0f);
    // At 96 kHz the stored position is scaled by 96000 / 48000, so it doubles.
    EXPECT_EQ (at96.processor.getMeter()->maxPosition.load(), 2 * storedPosition);

    // Loaded before the first preparation: the preparation carries it over instead of starting afresh.
    Instance early (2, 0.0);
    ASSERT_EQ (early.load (saved), "no error");
    early.processor.prepareToPlay (96000.0, block);
    const auto meter = early.processor.getMeter();
    EXPECT_EQ (meter->sampleRate, 96000.0f);
    EXPECT_EQ (meter->maxPosition.load(), 2 * storedPosition);
    // The carried-over distribution counts what the source counted, not an empty start.
    EXPECT_EQ (meter->momentaryDistribution.copyHistogram(),
               source.processor.getMeter()->momentaryDistribution.copyHistogram());
}

// A measurement that reaches a meter at another rate (a preparation at a new rate, a session or a reopened project)
// and is then played again over the same stretch: every slot played again replaces what it counted before, so
// the readings are those of the new pass alone, as with a meter that never stopped.
TEST (AnalyserSession, ASlotPlayedAgainAfterACarryOverReplacesItsValue)
{
    const auto loud = [] (double sampleRate)
    {
        // The loud pass lasts 6 s and the quiet one 7 s, so the replay covers every slot the loud
        // pass filled.
        const auto signal = makeSine (sampleRate, 997.0, 0.5, static_cast<std::size_t> (6.0 * sampleRate));
        return std::vector<std::vector<float>>{ signal, signal };
    };
    const auto quiet = [] (double sampleRate)
    {
        const auto signal = makeSine (sampleRate, 997.0, 0.02, static_cast<std::size_t> (7.0 * sampleRate));
        return std::vector<std::vector<float>>{ signal, signal };
    };

    const auto measureLoud = [&] (Instance& instance)
    {
        runBlocks (instance.processor, loud (instance.processor.preparedSampleRate), block);
        instance.processor.getMeter()->drainNow();
    };
    // Each call meters the loud signal in a fresh 48 kHz instance and returns its host state.
    const auto loudState = [&]
    {
        Instance source (2, 48000.0);
        measureLoud (source);
        return source.state();
    };

    struct Case
    {
        const char* label;
        double firstRate;                              // 0: not prepared
        std::function<void (Instance&)> reachTheMeter; // leaves the loud measurement in the instance's meter
    };
    const Case cases[] = {
        { "prepared again at another rate", 44100.0,
          [&] (Instance& i)
          {
              measureLoud (i);
              i.processor.prepareToPlay (48000.0, block);
          } },
        { "state restored at the same rate", 48000.0, [&] (Instance& i) { i.restore (loudState()); } },
        { "state restored at another rate", 44100.0, [&] (Instance& i) { i.restore (loudState()); } },
        { "state restored before preparation, prepared at another rate", 0.0,
          [&] (Instance& i)
          {
              i.restore (loudState());
              i.processor.prepareToPlay (96000.0, block);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Instance instance (2, c.firstRate);
        c.reachTheMeter (instance);
        // Read after reachTheMeter, which may have prepared the instance again at another rate.
        const auto replayRate = instance.processor.preparedSampleRate.load();

        ScriptedPlayHead head;
        instance.processor.setPlayHead (&head);
        instance.processor.IsSynchronisedToHost = true;
        // Following the transport, each block is placed at its own start, so the replay runs over
        // the same stretch from the beginning.
        runBlocks (instance.processor, quiet (replayRate), block, [&] (long long start) { head.play (start); });
        instance.processor.getMeter()->drainNow();
        instance.processor.setPlayHead (nullptr);

        // A fresh instance that meters only the quiet signal at the same rate; its readings are
        // what the replay must end up with.
        Instance reference (2, replayRate);
        runBlocks (reference.processor, quiet (replayRate), block);
        reference.processor.getMeter()->drainNow();

        auto& measured = *instance.processor.getMeter();
        auto& expected = *reference.processor.getMeter();
        EXPECT_NEAR (measured.integratedLoudness.load(), expected.integratedLoudness.load(), 0.1);
        // Emptied bins may linger in the measured distribution, so only bins with counts are
        // compared.
        EXPECT_EQ (countedBins (measured.momentaryDistribution), countedBins (expected.momentaryDistribution));
        EXPECT_EQ (countedBins (measured.shortTermDistribution), countedBins (expected.shortTermDistribution));
    }
}

TEST (AnalyserHostStateRestore, BlocksThatAreNotOursChangeNothing)
{
    Instance target;
    target.meter (1.0);
    const auto sound = target.state();
    const Snapshot before (target.processor);

    // A valid state whose root tag belongs to another plug-in.
    auto foreign = stateWith ([] (juce::XmlElement& e) { e.setTagName ("KoluLimiterState"); }, sound);
    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        { "0 bytes", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (sound.getData(), 8) },
        { "another plug-in's state", foreign },
        { "a sound header over text that is not XML",
          []
          {
              static const char bytes[] = "VC2!\x10\0\0\0<<<<<>>>>>>>>>>>>>>";
              return juce::MemoryBlock (bytes, sizeof (bytes));
          }() },
    };
    for (const auto& c : cases)
    {
        // The same target restores every case, so each must leave the snapshot taken before the
        // first.
        target.restore (c.block);
        EXPECT_TRUE (Snapshot (target.processor) == before) << c.label;
    }
    // A block that is not ours must be ignored quietly, without raising the exception flag.
    EXPECT_FALSE (target.processor.exceptionStatus.exceptionOccurred.load());
}

TEST (AnalyserHostStateRestore, StatesWithoutASessionOrWithOneThatCannotLoad)
{
    Instance source;
    source.meter (2.0);
    source.processor.WindowWidth = 1000;
    source.processor.IsViewExpanded = false;
    source.processor.SetCurrentPreset ("Spotify");
    const auto sound = source.state();

    {
        SCOPED_TRACE ("root tag in other case, no session: meter kept, layout, preset and view applied");
        Instance target;
        target.meter (1.0);
        const auto meter = target.processor.getMeter();
        target.restore (stateWith (
            [] (juce::XmlElement& e)
            {
                // The root tag is matched regardless of case, as this one still restores.
                e.setTagName ("KOLUSTATE");
                e.removeAttribute ("CachedMeteringSession");
                e.setAttribute ("ChannelConfiguration", "Mono");
            },
            sound));
        // Without a session the running meter stays; the same meter pointer comes back.
        EXPECT_EQ (target.processor.getMeter(), meter);
        EXPECT_EQ (target.processor.getCurrentChannelConfiguration(), std::optional (Mono));
        EXPECT_EQ (target.processor.getCurrentPreset().preset.Name, "Spotify");
        EXPECT_EQ (target.processor.WindowWidth, 1000);
        EXPECT_FALSE (target.processor.IsViewExpanded);
    }
    {
        SCOPED_TRACE ("a stereo session into six channels: meter, layout and limiting kept; preset and view applied");
        Instance target (6);
        target.meter (1.0);
        target.processor.IsLimiting = false;
        const Snapshot before (target.processor);
        // The state keeps no limiter switch, so the instance's own (off) stays, and the stereo
        // session is refused for six inputs.
        target.restore (stateWith ([] (juce::XmlElement& e) { e.removeAttribute ("IsLimiting"); }, sound));
        EXPECT_EQ (target.processor.getMeter().get(), before.meter);
        EXPECT_EQ (target.processor.getCurrentChannelConfiguration(), before.layout);
        EXPECT_FALSE (target.processor.IsLimiting.load());
        EXPECT_EQ (target.processor.getCurrentPreset().preset.Name, "Spotify");
        EXPECT_EQ (target.processor.WindowWidth, 1000);
    }
    // Each text is not a session that can be read; the rest of the state must still apply.
    for (const auto* text : { "-5.", "2000000000.", "99999999999.AAAA", "12.AAAA", "garbage" })
    {
        SCOPED_TRACE (text);
        Instance target (2, 0.0);
        target.restore (
            stateWith ([&] (juce::XmlElement& e) { e.setAttribute ("CachedMeteringSession", text); }, sound));
        // The instance was never prepared, so a refused session leaves it with no meter at all.
        EXPECT_EQ (target.processor.getMeter(), nullptr) << "no meter before the first preparation";
        EXPECT_EQ (target.processor.getCurrentPreset().preset.Name, "Spotify");
    }
}

TEST (AnalyserHostStateRestore, TheInstancesLimiterSwitchDecidesOverTheSessionsFlag)
{
    Instance source;
    source.meter (2.0);
    const auto sound = source.state();

    struct Case
    {
        bool sessionLimits;
        const char* switchAttribute; // null: the state keeps no switch, the instance's own stays
        bool instanceSwitch;
        bool limited;
        const char* label;
    };
    // Whenever the state stores a switch it wins over the session's flag; only when it stores none
    // does the instance's own switch decide, as in the second case.
    const Case cases[] = {
        { true, "0", true, false, "the session limits, the stored switch says Bypass" },
        { true, nullptr, false, false, "the session limits, no stored switch, the instance's says Bypass" },
        { false, "1", false, true, "the session does not limit, the stored switch says Limit" },
        { true, "1", false, true, "both limit" },
    };
    // Three seconds of the programme, whose hot middle second needs limiting to stay under the
    // ceiling.
    const auto input = programme (3.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto state = stateWith (
            [&] (juce::XmlElement& e)
            {
                // The session is the stored one with only its limiter flag set per case.
                auto session = comparableSession (sound);
                session.limiter.IsActive = c.sessionLimits;
                e.setAttribute ("CachedMeteringSession", streamOfRecord (session).toBase64Encoding());
                if (c.switchAttribute != nullptr)
                    e.setAttribute ("IsLimiting", c.switchAttribute);
                else
                    e.removeAttribute ("IsLimiting");
            },
            sound);

        Instance target;
        // Set before the restore, so it only matters where the state stores no switch.
        target.processor.IsLimiting = c.instanceSwitch;
        target.restore (state);
        ASSERT_NE (target.processor.getMeter(), nullptr);
        EXPECT_EQ (target.processor.IsLimiting.load(), c.limited);
        EXPECT_EQ (target.processor.getMeter()->getLimiterConfiguration().IsActive, c.limited);

        const auto output = runBlocks (target.processor, input, block);
        const auto latency = static_cast<std::size_t> (target.processor.getLatencySamples());
        ASSERT_GT (latency, 0u);
        if (!c.limited)
        {
            // Unchanged, sample for sample, only later by the latency.
            int differing = 0;
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t k = 0; k < output[ch].size(); ++k)
                    differing += output[ch][k] != (k < latency ? 0.0f : input[ch][k - latency]) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
        else
        {
            // Held under the preset's true-peak limit from the first sample on (sample peaks lie below it).
            const auto ceiling = std::pow (10.0f, target.processor.getCurrentPreset().preset.MaxTruePeak / 20.0f);
            float largest = 0.0f;
            for (const auto& channel : output)
                for (const auto value : channel)
                    largest = std::max (largest, std::abs (value));
            // A margin of 0.1 % above the ceiling is allowed.
            EXPECT_LE (largest, ceiling * 1.001f);
        }
    }
}

TEST (AnalyserHostStateWrite, NeverPreparedStillKeepsPresetLayoutAndView)
{
    Instance unprepared (2, 0.0);
    unprepared.processor.SetCurrentPreset ("Spotify");
    unprepared.processor.WindowHight = 700;
    const auto state = unprepared.state();
    const auto element = elementOf (state);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "KoluState");
    // No meter, so no session attribute, yet preset, layout and view are still written.
    EXPECT_FALSE (element->hasAttribute ("CachedMeteringSession"));
    EXPECT_EQ (element->getStringAttribute ("CurrentPreset"), "Spotify");
    EXPECT_EQ (element->getStringAttribute ("ChannelConfiguration"), "Stereo");
    EXPECT_EQ (element->getStringAttribute ("WindowHight"), "700");

    Instance restored (2, 0.0);
    restored.restore (state);
    EXPECT_EQ (restored.processor.getMeter(), nullptr);
    EXPECT_EQ (restored.processor.getCurrentPreset().preset.Name, "Spotify");
    EXPECT_EQ (restored.processor.WindowHight, 700);

    // More inputs than any layout are refused: the instance keeps, and stores, the stereo layout it meters.
    Instance wide (12, 0.0);
    // Twelve inputs match no layout, so the instance keeps two and stores Stereo.
    EXPECT_EQ (wide.processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (elementOf (wide.state())->getStringAttribute ("ChannelConfiguration"), "Stereo");
    EXPECT_FALSE (wide.processor.exceptionStatus.exceptionOccurred.load());

    // No inputs (refused as well): the restore ends without an error reaching the host.
    Instance none (0, 0.0);
    // Restoring into an instance with no inputs still applies the preset.
    none.restore (state);
    EXPECT_EQ (none.processor.getCurrentPreset().preset.Name, "Spotify");
}

TEST (AnalyserHostStateWrite, WriteRestoreWriteKeepsEverything)
{
    Instance first;
    first.meter (6.0);
    first.processor.SetCurrentPreset ("Spotify");
    // Values away from their defaults, so losing either would show in the attribute comparison.
    first.processor.HorizontalScaling = 12.5f;
    first.processor.IsButton4Solo = true;
    const auto stateA = first.state();

    Instance second;
    second.restore (stateA);
    EXPECT_FALSE (second.processor.exceptionStatus.exceptionOccurred.load());
    const auto stateB = second.state();
    Instance third;
    third.restore (stateB);
    const auto stateC = third.state();

    const auto a = elementOf (stateA), b = elementOf (stateB);
    // Names and order of attributes must match one for one.
    ASSERT_EQ (a->getNumAttributes(), b->getNumAttributes());
    for (int i = 0; i < a->getNumAttributes(); ++i)
    {
        EXPECT_EQ (a->getAttributeName (i), b->getAttributeName (i));
        // The session attribute is compared apart, since its stored readings need not match after
        // a restore; comparableSession clears them.
        if (a->getAttributeName (i) != "CachedMeteringSession")
        {
            EXPECT_EQ (a->getAttributeValue (i), b->getAttributeValue (i)) << a->getAttributeName (i);
        }
    }
    EXPECT_EQ (streamOfRecord (comparableSession (stateA)), streamOfRecord (comparableSession (stateB)));
    // The second write must match the first byte for byte.
    EXPECT_EQ (stateB, stateC) << "a restored state writes itself back unchanged";
}
} // namespace kolu::test::plugin_processor_state_test

namespace kolu::test::plugin_processor_state_test
{
namespace
{
/** White noise through the processor, metering: every channel must come out as the input delayed by the
    reported latency. */
void expectNoiseDelayedByTheLatency (KoluLoudnessSuiteAudioProcessor& processor, std::size_t length)
{
    // Different seeds per channel, so a channel swap would fail the delay check.
    const std::vector<std::vector<float>> noise{ makeWhiteNoise (length, 0.1, 7), makeWhiteNoise (length, 0.1, 8) };
    const auto output = runBlocks (processor, noise, block);
    const auto latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0);
    for (std::size_t c = 0; c < 2; ++c)
    {
        // The lag is searched up to twice the latency and must come out as the latency itself.
        EXPECT_EQ (delayByCrossCorrelation (noise[c], output[c], 2 * latency), latency) << "channel " << c;
        // From 100 ms on: a session's limiter takes a cross-fade to step aside.
        float worst = 0.0f;
        // The first 4800 samples (rate / 10) are skipped, and after them each sample must be
        // within 1e-3 of the delayed input.
        for (std::size_t k = (std::size_t) rate / 10; k < length; ++k)
            worst =
                std::max (worst, std::abs (output[c][k] -
                                           (k < (std::size_t) latency ? 0.0f : noise[c][k - (std::size_t) latency])));
        EXPECT_LT (worst, 1e-3f) << "channel " << c;
    }
}
} // namespace

TEST (AnalyserSession, AMonoSessionInAStereoInstanceDelaysBothChannels)
{
    // A layout with fewer channels than the instance is one the user may choose: it is adopted, and the
    // channel the meter does not carry leaves exactly as late as the metered one.
    const auto mono = meterProgramme (48000.0f, 3.0, Mono);
    // A session measured on a mono meter, saved for a two-input instance.
    const auto session = saveSession (*mono, 2);
    {
        SCOPED_TRACE ("through LoadSession");
        Instance target;
        target.processor.IsLimiting = false;
        ASSERT_EQ (target.load (session), "no error");
        EXPECT_EQ (target.processor.getCurrentChannelConfiguration(), std::optional (Mono));
        EXPECT_EQ (target.processor.getMeter()->numChannels, 1);
        target.processor.prepareToPlay (rate, block);
        // Switched off again after the load and preparation, since loading may take the session's
        // limiter setting.
        target.processor.IsLimiting = false;
        expectNoiseDelayedByTheLatency (target.processor, 48000);
    }
    {
        SCOPED_TRACE ("through the host state, whose layout attribute says Stereo");
        Instance source;
        source.meter (1.0);
        const auto state = stateWith (
            [&] (juce::XmlElement& e)
            {
                e.setAttribute ("CachedMeteringSession", session.toBase64Encoding());
                e.setAttribute ("ChannelConfiguration", "Stereo");
                // Limiter switch stored off, so the noise passes without limiting.
                e.setAttribute ("IsLimiting", 0);
            },
            source.state());
        Instance target;
        target.restore (state);
        EXPECT_EQ (target.processor.getMeter()->numChannels, 1);
        EXPECT_EQ (target.processor.getCurrentChannelConfiguration(), std::optional (Mono))
            << "the layout of the meter that was loaded";
        target.processor.prepareToPlay (rate, block);
        // The preparation carries on with the loaded one-channel meter instead of building a
        // stereo one.
        EXPECT_EQ (target.processor.getMeter()->numChannels, 1) << "a preparation keeps the session's meter";
        expectNoiseDelayedByTheLatency (target.processor, 48000);
        // The state written afterwards stores the mono layout, not the Stereo the restored state
        // said.
        EXPECT_EQ (elementOf (target.state())->getStringAttribute ("ChannelConfiguration"),
                   juce::String (ChannelConfiguration::GetStringFromChannelConfigurationType (Mono)));
    }
}
} // namespace kolu::test::plugin_processor_state_test
