/*
 * Tests saving and restoring the processor through getStateInformation and setStateInformation. A
 * state is XML in JUCE's binary form: a root element with view and threshold attributes, a
 * KoluLimiter parameter tree of PARAM elements, and a CachedLimitingSession attribute. That
 * attribute holds the limiter's history as base64, which LimitingSession::read decodes. The
 * helpers play a tone to get a state with known settings and filled histories, then edit its XML,
 * session bytes or raw bytes and restore it into a fresh processor. The tests check which parts
 * are kept, refused or clamped, and that no damaged input stops the limiter.
 */
#include "KoluLimiterState.h"
#include "KoluLimiterAudioProcessor.h"
#include "LimitingSession.h"

#include "limiter/processor/LimiterProcessorFixture.h"
#include "limiter/processor/ReferenceTruePeak.h"
#include "support/Alignment.h"
#include "support/ErrorText.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace kolu_limiter_state_test
{
using namespace kolu;
using test::setParameter;

namespace
{
// Also the order in which the parameter tree is written back. OnlyTheKnownParametersAreWrittenBack
// checks the saved PARAM elements against this array one by one.
const char* const parameterIds[] = { "Threshold",    "PreGain",  "AutoRelease",  "ReleaseTime", "AutoReleaseReactivity",
                                     "ReleaseCurve", "TruePeak", "GainReduction" };

// The identifier must exist: the pointer from getRawParameterValue is used without a check.
float parameterValue (KoluLimiterAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** A processor that has limited two seconds of a tone with a few settings changed. */
void playSomething (KoluLimiterAudioProcessor& processor, double rate = 48000.0)
{
    processor.IsSynchronisedToHost = false;
    processor.limitingActive = true;
    // These three settings, the view fields below and the flag above are what expectSettingsOf
    // checks after a restore.
    setParameter (processor, "Threshold", -6.0f);
    setParameter (processor, "ReleaseCurve", 4.0f);
    setParameter (processor, "PreGain", 2.0f);
    processor.prepareToPlay (rate, 480);
    // Two seconds of a full-scale tone, run in 480-sample blocks.
    const auto tone = test::makeSine (rate, 1000.0, 1.0, (std::size_t) (2 * rate));
    test::runProcessor (processor, { tone, tone }, 480);
    const auto engine = processor.getLimiter();
    // The three histories are filled by a worker, each at its own pace: wait for all of them, or the
    // state may be taken while one of them still lacks the values compared below.
    const auto filled = [&engine]
    {
        // Index 90 lies past the indices 10, 50 and 80 that the tests read back.
        return engine->truePeakHistory.getLastIndex() >= 90 && engine->gainReductionHistory.getLastIndex() >= 90 &&
               engine->thresholdHistory.getLastIndex() >= 90;
    };
    // Waits up to 12000 × 5 ms = 60 s before the assertion gives up.
    for (int i = 0; i < 12000 && !filled(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_TRUE (filled());
    processor.windowWidth = 1000;
    processor.windowHeight = 700;
    processor.horizontalScaling = 30.0f;
    processor.verticalScaling = 12.0f;
    processor.isViewExpanded = false;
}

juce::MemoryBlock stateOf (KoluLimiterAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** The state's XML, changed by the caller, written back in the binary form. */
juce::MemoryBlock editedState (const juce::MemoryBlock& state, const std::function<void (juce::XmlElement&)>& edit)
{
    // The state must parse: the result is dereferenced without a check.
    auto xml = KoluLimiterState::parse (state.getData(), (int) state.getSize());
    edit (*xml);
    juce::MemoryBlock edited;
    // Writes the edited XML back in the binary form that setStateInformation reads, so edits reach
    // the processor the way a host's saved state would.
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

/** The session inside a state, decoded. */
juce::MemoryBlock sessionOf (const juce::MemoryBlock& state)
{
    auto xml = KoluLimiterState::parse (state.getData(), (int) state.getSize());
    juce::MemoryBlock session;
    // JUCE's base64 form starts with the byte count and a '.'. The tests below cut that count off
    // to put other counts in front of the body.
    session.fromBase64Encoding (xml->getStringAttribute ("CachedLimitingSession"));
    return session;
}

juce::MemoryBlock withSession (const juce::MemoryBlock& state, const juce::MemoryBlock& session)
{
    // Only the session attribute changes; the settings and the rest of the state stay as saved.
    return editedState (state, [&] (juce::XmlElement& xml)
                        { xml.setAttribute ("CachedLimitingSession", session.toBase64Encoding()); });
}

void expectSettingsOf (KoluLimiterAudioProcessor& processor, const char* when)
{
    EXPECT_FLOAT_EQ (parameterValue (processor, "Threshold"), -6.0f) << when;
    EXPECT_FLOAT_EQ (parameterValue (processor, "ReleaseCurve"), 4.0f) << when;
    EXPECT_FLOAT_EQ (parameterValue (processor, "PreGain"), 2.0f) << when;
    // The atomic threshold must follow the restored parameter, not just the tree.
    EXPECT_FLOAT_EQ (processor.thresholdDb.load(), -6.0f) << when;
    EXPECT_FALSE (processor.IsSynchronisedToHost.load()) << when;
    EXPECT_EQ (processor.windowWidth.load(), 1000) << when;
    EXPECT_EQ (processor.windowHeight.load(), 700) << when;
    EXPECT_FLOAT_EQ (processor.horizontalScaling.load(), 30.0f) << when;
    EXPECT_FLOAT_EQ (processor.verticalScaling.load(), 12.0f) << when;
    EXPECT_FALSE (processor.isViewExpanded.load()) << when;
}
} // namespace

TEST (KoluLimiterState, RoundTripRestoresSettingsAndHistoryAtTheCurrentRate)
{
    KoluLimiterAudioProcessor saved;
    playSomething (saved);
    const auto state = stateOf (saved);
    const auto savedEngine = saved.getLimiter();

    KoluLimiterAudioProcessor restored;
    // Prepared at 96 kHz with 256-sample blocks before restoring a state saved at 48 kHz, so the
    // engine is rebuilt at the current rate.
    restored.prepareToPlay (96000.0, 256);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    expectSettingsOf (restored, "round trip");

    const auto engine = restored.getLimiter();
    EXPECT_EQ (engine->inputSampleRate, 96000.0f) << "built at the processor's rate, not the stored one";
    EXPECT_EQ (engine->maxInputBlockSize, 256);
    // 96000 / 48000 = 2: a position saved in samples at 48 kHz doubles at 96 kHz.
    EXPECT_EQ (engine->maxPosition.load(), savedEngine->maxPosition.load() * 2) << "position scaled to the new rate";
    EXPECT_EQ (restored.getLatencySamples(), engine->getLatencyInSamples());
    // Histories are compared entry by entry at indices that playSomething waited to have filled.
    for (unsigned long long i : { 10ull, 50ull, 80ull })
    {
        EXPECT_EQ (engine->truePeakHistory.readValue (i), savedEngine->truePeakHistory.readValue (i)) << i;
        EXPECT_EQ (engine->gainReductionHistory.readValue (i), savedEngine->gainReductionHistory.readValue (i)) << i;
        EXPECT_EQ (engine->thresholdHistory.readValue (i), savedEngine->thresholdHistory.readValue (i)) << i;
    }
}

TEST (KoluLimiterState, AStateSavedBeforePreparationKeepsItsSettings)
{
    KoluLimiterAudioProcessor saved;
    // No prepareToPlay, so the state is saved while there is no engine to take history from.
    setParameter (saved, "Threshold", -6.0f);
    setParameter (saved, "ReleaseCurve", 4.0f);
    setParameter (saved, "PreGain", 2.0f);
    saved.IsSynchronisedToHost = false;
    saved.windowWidth = 1000;
    saved.windowHeight = 700;
    saved.horizontalScaling = 30.0f;
    saved.verticalScaling = 12.0f;
    saved.isViewExpanded = false;
    const auto state = stateOf (saved);
    ASSERT_GT (state.getSize(), 9u);

    KoluLimiterAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    expectSettingsOf (restored, "saved before preparation");
    // Restoring into an unprepared processor leaves it without an engine; only the settings come
    // back.
    EXPECT_EQ (restored.getLimiter(), nullptr);
}

TEST (KoluLimiterState, TheParameterTreeWinsOverTheThresholdAttribute)
{
    KoluLimiterAudioProcessor saved;
    setParameter (saved, "Threshold", -6.0f);
    const auto state = stateOf (saved);
    struct Case
    {
        const char* label;
        bool keepTree;
        double attribute;
        float expected;
    };
    // An attribute of -20 loses to a tree holding -6. With the tree deleted the attribute is used,
    // and 5 or NaN both end as 0.
    for (const auto& c : { Case{ "tree and attribute disagree", true, -20.0, -6.0f },
                           Case{ "no tree", false, -20.0, -20.0f }, Case{ "no tree, out of range", false, 5.0, 0.0f },
                           Case{ "no tree, not a number", false, std::nan (""), 0.0f } })
    {
        const auto edited = editedState (state,
                                         [&] (juce::XmlElement& xml)
                                         {
                                             xml.setAttribute ("ThresholdInDb", c.attribute);
                                             if (!c.keepTree)
                                                 xml.deleteAllChildElements();
                                         });
        KoluLimiterAudioProcessor restored;
        restored.setStateInformation (edited.getData(), (int) edited.getSize());
        EXPECT_FLOAT_EQ (parameterValue (restored, "Threshold"), c.expected) << c.label;
        EXPECT_FLOAT_EQ (restored.thresholdDb.load(), c.expected) << c.label;
    }
}

TEST (KoluLimiterState, ForeignOrBrokenStatesChangeNothingButTheTagMatchesInAnyCase)
{
    KoluLimiterAudioProcessor saved;
    playSomething (saved);
    const auto state = stateOf (saved);

    // 100000 open elements, none of them closed.
    std::string deep = "<KoluLimiterState>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    juce::MemoryBlock deepState;
    {
        juce::MemoryOutputStream out (deepState, false);
        // Framed like a binary state: a leading integer, the text's length counting its
        // terminator, the text, and a zero byte.
        out.writeInt (0x21324356);
        out.writeInt ((int) deep.size() + 1);
        out.write (deep.data(), deep.size());
        out.writeByte (0);
    }
    juce::MemoryBlock brokenCharacter;
    {
        // A valid element followed by a byte that cannot end a UTF-8 character.
        const std::string text = "<KoluLimiterState ThresholdInDb=\"-6\"/>\xF0";
        juce::MemoryOutputStream out (brokenCharacter, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    struct Case
    {
        const char* label;
        juce::MemoryBlock data;
        bool restores;
    };
    // Only the root tag in another letter case restores. The other root name, a state cut to eight
    // bytes, text without the binary framing, deep nesting and a damaged character are all refused
    // whole.
    const Case cases[] = {
        { "another product's root", editedState (state, [] (juce::XmlElement& x) { x.setTagName ("KoluState"); }),
          false },
        { "root tag in other letter case",
          editedState (state, [] (juce::XmlElement& x) { x.setTagName ("kolulimiterSTATE"); }), true },
        { "eight bytes", juce::MemoryBlock (state.getData(), 8), false },
        { "no magic", juce::MemoryBlock ("<KoluLimiterState/>", 19), false },
        { "nested 100000 deep", deepState, false },
        { "a damaged last character", brokenCharacter, false },
    };
    for (const auto& c : cases)
    {
        KoluLimiterAudioProcessor restored;
        // Prepared first, so there is an engine whose replacement shows that a restore happened.
        restored.prepareToPlay (48000.0, 512);
        const auto engine = restored.getLimiter();
        restored.setStateInformation (c.data.getData(), (int) c.data.getSize());
        // A fresh processor's threshold is not -6, so reaching -6 means the settings were taken.
        EXPECT_EQ (parameterValue (restored, "Threshold") == -6.0f, c.restores) << c.label;
        // A restore builds a new engine; a refused state keeps the current one.
        EXPECT_EQ (restored.getLimiter() != engine, c.restores) << c.label;
    }
}

TEST (KoluLimiterState, ValuesOutOfTheirRangeKeepTheCurrentOnes)
{
    KoluLimiterAudioProcessor saved;
    // A fresh processor's state, with its view attributes moved out of range or made unreadable.
    const auto state = editedState (stateOf (saved),
                                    [] (juce::XmlElement& xml)
                                    {
                                        xml.setAttribute ("WindowWidth", 100);
                                        xml.setAttribute ("WindowHight", 20000);
                                        xml.setAttribute ("HorizontalScaling", -1.0);
                                        xml.setAttribute ("VerticalScaling", "nan");
                                    });
    KoluLimiterAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // 800, 600, 50 and 16 are a fresh processor's values, kept because none of the four edits is
    // accepted.
    EXPECT_EQ (restored.windowWidth.load(), 800);
    EXPECT_EQ (restored.windowHeight.load(), 600);
    EXPECT_FLOAT_EQ (restored.horizontalScaling.load(), 50.0f);
    EXPECT_FLOAT_EQ (restored.verticalScaling.load(), 16.0f);
}

TEST (KoluLimiterState, DamagedSessionsRestoreNoHistoryButEverythingElse)
{
    KoluLimiterAudioProcessor saved;
    playSomething (saved);
    const auto state = stateOf (saved);
    const auto session = sessionOf (state);
    // Needs more than 60 bytes so that every patched offset below, up to 52 + 4 = 56, falls inside
    // the session.
    ASSERT_GT (session.getSize(), 60u);

    // Returns a copy of the session with size bytes overwritten at offset.
    const auto patched = [&] (std::size_t offset, const void* bytes, std::size_t size)
    {
        juce::MemoryBlock copy (session);
        copy.copyFrom (bytes, (int) offset, size);
        return copy;
    };
    const std::int32_t hugeBlock = 0x7fffffff, sixChannels = 6, version2 = 2;
    const float zero = 0.0f, notANumber = std::nanf ("");
    struct Case
    {
        const char* label;
        juce::MemoryBlock damaged;
        const char* error;
    };
    // Offsets 4, 8, 16, 20 and 52 hold the fields the labels name. Each kind of damage has its own
    // error text from LimitingSession::read.
    const Case cases[] = {
        { "rate 0", patched (8, &zero, 4), "File is not in the expected format" },
        { "look-ahead not a number", patched (20, &notANumber, 4), "File is not in the expected format" },
        { "version 2", patched (4, &version2, 4), "File has been saved using a different version of the software" },
        { "six channels", patched (16, &sixChannels, 4),
          "Session has been saved with 6 channels but plugin is loaded with 2 channels" },
        { "history block size 2^31 - 1", patched (36 + 16, &hugeBlock, 4),
          "Could not load history: history blocksize in session file doesn't match history blocksize in meter." },
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream in (c.damaged, false);
        // Read directly with two channels, the case's error text must match exactly.
        EXPECT_EQ (test::errorOf ([&] { LimitingSession::read (in, 2, 8.0f, 4.0f); }), c.error) << c.label;

        const auto damagedState = withSession (state, c.damaged);
        KoluLimiterAudioProcessor restored;
        restored.prepareToPlay (48000.0, 512);
        const auto engine = restored.getLimiter();
        restored.setStateInformation (damagedState.getData(), (int) damagedState.getSize());
        // Through setStateInformation the same damage keeps the current engine, yet the settings
        // outside the session are still restored.
        EXPECT_EQ (restored.getLimiter(), engine) << c.label << ": the engine in use stays";
        expectSettingsOf (restored, c.label);
    }

    // Every truncation of the session is refused whole.
    for (std::size_t length = 0; length < session.getSize(); length += 7)
    {
        juce::MemoryInputStream in (session.getData(), length, false);
        EXPECT_THROW (LimitingSession::read (in, 2, 8.0f, 4.0f), std::runtime_error) << length;
    }
}

TEST (KoluLimiterState, MutatedStatesNeverCrashOrStopTheLimiter)
{
    KoluLimiterAudioProcessor saved;
    playSomething (saved);
    const auto state = stateOf (saved);
    const auto session = sessionOf (state);
    const auto sessionText = session.toBase64Encoding();
    // The session text from the '.' on, so that a different byte count can be put in front of it.
    const auto sessionBody = sessionText.substring (sessionText.indexOfChar ('.'));

    // Fields set to what a damaged or hostile state may hold, one at a time.
    const char* const damagedTexts[] = { "nan",   "-nan",   "inf",      "-inf", "",
                                         "1e308", "-1e308", "4.9e-324", "true", "99999999999999999999",
                                         "abc" };
    const char* const attributes[] = { "ThresholdInDb",  "IsSynchronisedToHost", "HorizontalScaling", "VerticalScaling",
                                       "IsViewExpanded", "WindowHight",          "WindowWidth" };
    const char* const sessionCounts[] = { "-5", "12345678901", "1073741824", "0", "+12" };
    // 11 texts applied to 8 parameters and 7 attributes give 165 edits; 5 byte counts bring it to
    // 170 in all.
    std::vector<std::function<void (juce::XmlElement&)>> edits;
    for (const char* text : damagedTexts)
    {
        for (const char* id : parameterIds)
            edits.push_back (
                [=] (juce::XmlElement& xml)
                { xml.getChildByName ("KoluLimiter")->getChildByAttribute ("id", id)->setAttribute ("value", text); });
        for (const char* attribute : attributes)
            edits.push_back ([=] (juce::XmlElement& xml) { xml.setAttribute (attribute, text); });
    }
    for (const char* count : sessionCounts)
        edits.push_back ([=] (juce::XmlElement& xml)
                         { xml.setAttribute ("CachedLimitingSession", count + sessionBody); });

    // A fixed seed makes every run try the same mutations.
    std::mt19937 random (21);
    KoluLimiterAudioProcessor restored;
    restored.prepareToPlay (48000.0, 512);
    // One processor takes all 300 damaged states in turn, so whatever each one leaves behind meets
    // the next.
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock mutated (state);
        auto* bytes = static_cast<unsigned char*> (mutated.getData());
        // Each round overwrites 1 to 8 random bytes of the state. In about one round in four, the
        // length passed is also cut short at random.
        const int flips = 1 + (int) (random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % mutated.getSize()] = (unsigned char) random();
        const auto length = random() % 4 == 0 ? random() % mutated.getSize() : mutated.getSize();
        restored.setStateInformation (mutated.getData(), (int) length);

        // The same number of bytes is damaged inside the decoded session, which is then put back
        // into a state that otherwise parses.
        juce::MemoryBlock mutatedSession (session);
        auto* sessionBytes = static_cast<unsigned char*> (mutatedSession.getData());
        for (int i = 0; i < flips; ++i)
            sessionBytes[random() % mutatedSession.getSize()] = (unsigned char) random();
        const auto withMutatedSession = withSession (state, mutatedSession);
        restored.setStateInformation (withMutatedSession.getData(), (int) withMutatedSession.getSize());
    }
    for (const auto& edit : edits)
    {
        const auto edited = editedState (state, edit);
        restored.setStateInformation (edited.getData(), (int) edited.getSize());
        // After each edit, every parameter and the atomic threshold must still be finite.
        for (const char* id : parameterIds)
            ASSERT_TRUE (std::isfinite (parameterValue (restored, id))) << id;
        ASSERT_TRUE (std::isfinite (restored.thresholdDb.load()));
    }

    // Whatever was restored, the limiter limits, as late as it says, under the threshold in force.
    const auto noise = test::makeWhiteNoise (48000, 1.0);
    const auto output = test::runProcessor (restored, { noise, noise }, 512);
    EXPECT_NE (restored.getLimiter(), nullptr);
    const auto latency = restored.getLatencySamples();
    EXPECT_EQ (test::delayByCrossCorrelation (noise, output[0], 2 * latency, 4800), latency);
    EXPECT_LE (test::measureReference (output, 48000.0).truePeakDb, restored.thresholdDb.load() + 0.1);
}

TEST (KoluLimiterState, RestoresTheCommittedFixture)
{
    // A state kept on disk with the tests; restoring it checks that states already saved still
    // load.
    const auto fixture = juce::File (KOLU_LIMITER_FIXTURES).getChildFile ("limiter-state-1.bin");
    // With KOLU_WRITE_FIXTURES set, the file is first rewritten from playSomething.
    if (juce::SystemStats::getEnvironmentVariable ("KOLU_WRITE_FIXTURES", {}).isNotEmpty())
    {
        KoluLimiterAudioProcessor saved;
        playSomething (saved);
        const auto state = stateOf (saved);
        ASSERT_TRUE (fixture.replaceWithData (state.getData(), state.getSize()));
    }
    juce::MemoryBlock state;
    ASSERT_TRUE (fixture.loadFileAsData (state)) << fixture.getFullPathName();
    KoluLimiterAudioProcessor restored;
    // Restored at 44.1 kHz, a rate other than playSomething's 48 kHz.
    restored.prepareToPlay (44100.0, 1024);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    expectSettingsOf (restored, "fixture");
    const auto engine = restored.getLimiter();
    EXPECT_EQ (engine->inputSampleRate, 44100.0f);
    // The two seconds played become 2 × 44100 samples at the new rate.
    EXPECT_EQ (engine->maxPosition.load(), 2u * 44100u);
    EXPECT_NEAR (engine->truePeakHistory.readValue (80), -6.0f, 0.3f);
    EXPECT_FLOAT_EQ (engine->thresholdHistory.readValue (80), -6.0f);
    EXPECT_NEAR (engine->gainReductionHistory.readValue (80), 8.0f, 0.5f);
}

namespace
{

// A parameter's default in its own units. getDefaultValue is normalised to 0 to 1 and is converted
// back through the parameter's range.
float defaultOf (KoluLimiterAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// Sets one PARAM's value text in the KoluLimiter tree; both the tree and the id must be present.
juce::MemoryBlock withParameterText (const juce::MemoryBlock& state, const char* id, const juce::String& text)
{
    return editedState (state,
                        [&] (juce::XmlElement& xml)
                        {
                            auto* tree = xml.getChildByName ("KoluLimiter");
                            tree->getChildByAttribute ("id", id)->setAttribute ("value", text);
                        });
}
} // namespace

TEST (KoluLimiterState, AFlagReadsTheSameInBothPlugInsAndDamageKeepsTheCurrentValue)
{
    KoluLimiterAudioProcessor saved;
    const auto state = stateOf (saved);
    struct Case
    {
        const char* text;
        bool current;
        bool expected;
    };
    // Where a text should be read, the case starts from the opposite of the expected value, so a
    // flag that did not change would fail. "nan" appears with both current values and keeps each
    // one.
    const Case cases[] = {
        { "0", true, false },         { "false", true, false },
        { "1", false, true },         { "true", false, true },
        { "TRUE", false, true },      { "yes", false, true },
        { "2", false, true },         { "nan", true, true },
        { "nan", false, false },      { "inf", false, false },
        { "", true, true },           { "1e308", false, false },
        { "4.9e-324", false, false }, { "99999999999999999999", true, true },
    };
    for (const char* flag : { "IsSynchronisedToHost", "IsViewExpanded" })
        for (const auto& c : cases)
        {
            const auto edited = editedState (state, [&] (juce::XmlElement& xml) { xml.setAttribute (flag, c.text); });
            KoluLimiterAudioProcessor restored;
            // One loop covers both flags through a reference to the chosen field, which is set to
            // the case's current value before restoring.
            auto& field =
                std::string (flag) == "IsViewExpanded" ? restored.isViewExpanded : restored.IsSynchronisedToHost;
            field = c.current;
            restored.setStateInformation (edited.getData(), (int) edited.getSize());
            EXPECT_EQ (field.load(), c.expected) << flag << "=\"" << c.text << "\", was " << c.current;
        }
}

TEST (KoluLimiterState, ParameterValuesThatAreNotNumbersBecomeTheDefaults)
{
    KoluLimiterAudioProcessor saved;
    setParameter (saved, "Threshold", -12.0f);
    setParameter (saved, "PreGain", 3.0f);
    setParameter (saved, "AutoRelease", 0.0f);
    setParameter (saved, "ReleaseTime", 250.0f);
    setParameter (saved, "AutoReleaseReactivity", 4.0f);
    setParameter (saved, "ReleaseCurve", 0.0f);
    const auto state = stateOf (saved);
    for (const char* id : parameterIds)
        for (const char* text : { "nan", "-nan", "NaN", "", "abc", "inf", "-inf", "1e308", "-1e308" })
        {
            const auto edited = withParameterText (state, id, text);
            KoluLimiterAudioProcessor restored;
            restored.prepareToPlay (48000.0, 512);
            restored.setStateInformation (edited.getData(), (int) edited.getSize());
            auto* parameter = restored.parameters.getParameter (id);
            // Read through the normalised value here and through the raw atomic below, so both
            // views of the parameter must agree.
            const float value = parameter->convertFrom0to1 (parameter->getValue());
            const auto& range = parameter->getNormalisableRange();
            const std::string t (text);
            const float expected = t == "inf" || t == "1e308"     ? range.end
                                   : t == "-inf" || t == "-1e308" ? range.start
                                                                  : defaultOf (restored, id);
            EXPECT_FLOAT_EQ (value, expected) << id << "=\"" << text << '"';
            EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue (id)->load(), expected)
                << id << "=\"" << text << '"';
            EXPECT_TRUE (std::isfinite (restored.thresholdDb.load())) << id << "=\"" << text << '"';

            // Saving again must write only finite values, both in the threshold attribute and in
            // every PARAM.
            const auto again =
                KoluLimiterState::parse (stateOf (restored).getData(), (int) stateOf (restored).getSize());
            ASSERT_NE (again, nullptr);
            EXPECT_TRUE (std::isfinite (again->getDoubleAttribute ("ThresholdInDb"))) << id << "=\"" << text << '"';
            auto* tree = again->getChildByName ("KoluLimiter");
            ASSERT_NE (tree, nullptr);
            for (auto* param : tree->getChildIterator())
                EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value")))
                    << id << "=\"" << text << "\": " << param->getStringAttribute ("id");
        }
}

TEST (KoluLimiterState, OnlyTheKnownParametersAreWrittenBack)
{
    KoluLimiterAudioProcessor saved;
    setParameter (saved, "Threshold", -12.0f);
    // Junk added to the saved tree: an unknown PARAM whose value is 2^20 digits long, a foreign
    // element, a stray attribute on the tree and an extra one on PreGain.
    const auto state = editedState (stateOf (saved),
                                    [] (juce::XmlElement& xml)
                                    {
                                        auto* tree = xml.getChildByName ("KoluLimiter");
                                        auto* junk = tree->createNewChildElement ("PARAM");
                                        junk->setAttribute ("id", "Unknown");
                                        junk->setAttribute ("value", juce::String::repeatedString ("7", 1 << 20));
                                        tree->createNewChildElement ("Other")->setAttribute ("x", "1");
                                        tree->setAttribute ("stray", "y");
                                        tree->getChildByAttribute ("id", "PreGain")->setAttribute ("extra", "z");
                                    });
    // Over 1 MiB, so the junk really reached the state being restored.
    ASSERT_GT (state.getSize(), 1u << 20);
    KoluLimiterAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (parameterValue (restored, "Threshold"), -12.0f);

    const auto again = stateOf (restored);
    // Saving again drops all of it. The result is under 4096 bytes and holds exactly the eight
    // known parameters in parameterIds order, each with only its id and value, and no attribute on
    // the tree.
    EXPECT_LT (again.getSize(), 4096u);
    const auto xml = KoluLimiterState::parse (again.getData(), (int) again.getSize());
    auto* tree = xml->getChildByName ("KoluLimiter");
    ASSERT_EQ (tree->getNumChildElements(), 8);
    EXPECT_EQ (tree->getNumAttributes(), 0);
    int i = 0;
    for (auto* param : tree->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_EQ (param->getStringAttribute ("id"), parameterIds[i++]);
        EXPECT_EQ (param->getNumAttributes(), 2);
    }
}

TEST (KoluLimiterState, HorizontalScalingTakesTheViewsRange)
{
    KoluLimiterAudioProcessor saved;
    const auto state = stateOf (saved);
    struct Case
    {
        const char* text;
        float expected;
    };
    // 1 and 1e7 are taken as they are. Values below 1 or above 1e7, and NaN or -inf, keep the
    // fresh processor's 50.
    for (const auto& c : { Case{ "1", 1.0f }, Case{ "10000000", 1.0e7f }, Case{ "0.5", 50.0f }, Case{ "2e7", 50.0f },
                           Case{ "1e9", 50.0f }, Case{ "3.4e38", 50.0f }, Case{ "nan", 50.0f }, Case{ "-inf", 50.0f } })
    {
        const auto edited =
            editedState (state, [&] (juce::XmlElement& xml) { xml.setAttribute ("HorizontalScaling", c.text); });
        KoluLimiterAudioProcessor restored;
        restored.setStateInformation (edited.getData(), (int) edited.getSize());
        EXPECT_FLOAT_EQ (restored.horizontalScaling.load(), c.expected) << c.text;
    }
}

TEST (KoluLimiterState, ASessionWhoseByteCountDoesNotFitItsTextIsRefused)
{
    KoluLimiterAudioProcessor saved;
    playSomething (saved);
    const auto state = stateOf (saved);
    const auto text =
        KoluLimiterState::parse (state.getData(), (int) state.getSize())->getStringAttribute ("CachedLimitingSession");
    // The session body from the '.' on, placed behind each bad count.
    const auto body = text.substring (text.indexOfChar ('.'));
    // Negative, past 32 bits, 2^30, 2^32 - 1, signed and empty counts, none of which fits the text
    // that follows.
    for (const char* count : { "-5", "12345678901", "1073741824", "4294967295", "+12", "" })
    {
        const auto edited = editedState (state, [&] (juce::XmlElement& xml)
                                         { xml.setAttribute ("CachedLimitingSession", count + body); });
        KoluLimiterAudioProcessor restored;
        restored.prepareToPlay (48000.0, 512);
        const auto engine = restored.getLimiter();
        restored.setStateInformation (edited.getData(), (int) edited.getSize());
        // The session is refused and the engine kept, while the other settings are still restored.
        EXPECT_EQ (restored.getLimiter(), engine) << count;
        expectSettingsOf (restored, count);
    }
}
} // namespace kolu_limiter_state_test
