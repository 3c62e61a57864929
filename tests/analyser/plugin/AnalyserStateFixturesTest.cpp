// Damaged and unusual saved states, committed as fixtures, restored into the built plug-in as a host would
// (LV2 through lilv, VST3 through the framework's hosting) while the transport plays: every channel of the
// output must be the input delayed by exactly the latency the plug-in reports, whatever the state switched.

#include "session/AnalyserHostState.h"
#include "session/MeteringSessionReader.h"
#include "support/Alignment.h"
#include "support/Signals.h"
#include "support/plugin_hosts/StateFixtureRuns.h"

#include "analyser/session/SessionTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

namespace kolu::test::analyser_state_fixtures_test
{
namespace
{
// The sample rate of every run in this file.
constexpr double rate = 48000.0;
// The block size; the host runs only play whole blocks.
constexpr int block = 512;
// The folder of committed state fixtures, given by the build.
const juce::File fixtures (KOLU_ANALYSER_FIXTURES);

// A saved state to restore, a label for traces, the edit to apply, and the ChannelConfiguration
// attribute expected in the state the plug-in saves again.
struct Fixture
{
    const char* file;
    const char* what;
    // The edit is handed to loadStateFixture together with the fixture file and the base 12 s
    // stereo state.
    std::function<void (juce::XmlElement&)> edit;
    const char* layoutSavedAgain; // the layout the plug-in saves after restoring the fixture
};

// Decodes the session embedded in CachedMeteringSession, changes only its channel layout and
// writes it back as base64. The ChannelConfiguration attribute is left alone, so the two can
// disagree.
void withSessionLayout (juce::XmlElement& xml, ChannelConfigurationType layout)
{
    const auto bytes = AnalyserHostState::decodeSession (xml.getStringAttribute ("CachedMeteringSession"));
    juce::MemoryInputStream in (*bytes, false);
    auto session = readMeteringSession (in, 2);
    session.channelConfigurationType = layout;
    xml.setAttribute ("CachedMeteringSession", streamOfRecord (session).toBase64Encoding());
}

// Same round trip as withSessionLayout, but it switches the embedded session's limiter instead.
void withSessionLimiter (juce::XmlElement& xml, bool active)
{
    const auto bytes = AnalyserHostState::decodeSession (xml.getStringAttribute ("CachedMeteringSession"));
    juce::MemoryInputStream in (*bytes, false);
    auto session = readMeteringSession (in, 2);
    session.limiter.IsActive = active;
    xml.setAttribute ("CachedMeteringSession", streamOfRecord (session).toBase64Encoding());
}

const Fixture fixtureTable[] = {
    { "analyser-state-unsynchronised.kolustate", "not synchronised (\"0\")",
      [] (auto& x) { x.setAttribute ("IsSynchronisedToHost", "0"); }, "Stereo" },
    { "analyser-state-synchronised-nan.kolustate", "synchronisation \"nan\"",
      [] (auto& x) { x.setAttribute ("IsSynchronisedToHost", "nan"); }, "Stereo" },
    { "analyser-state-damaged-flags.kolustate", "synchronised, limiting \"4.9e-324\", scaling 3e38",
      [] (auto& x)
      {
          // Every case expects IsLimiting to be saved again as "0" and HorizontalScaling as at
          // most 1e7, so the subnormal and 3e38 here must not survive.
          x.setAttribute ("IsSynchronisedToHost", "1");
          x.setAttribute ("IsLimiting", "4.9e-324");
          x.setAttribute ("HorizontalScaling", "3e38");
      },
      "Stereo" },
    { "analyser-state-mono-session.kolustate", "a mono session, layout attribute Stereo, synchronised",
      [] (auto& x)
      {
          // The session says Mono while the attribute says Stereo; the state saved again is
          // expected to say "Mono".
          withSessionLayout (x, Mono);
          x.setAttribute ("ChannelConfiguration", "Stereo");
          x.setAttribute ("IsSynchronisedToHost", "1");
      },
      "Mono" },
    { "analyser-state-mono-session-unsynchronised.kolustate", "a mono session, not synchronised",
      [] (auto& x)
      {
          // The same mono session with synchronisation off must also come back as "Mono".
          withSessionLayout (x, Mono);
          x.setAttribute ("IsSynchronisedToHost", "0");
      },
      "Mono" },
};

// Builds the state bytes from the fixture file and the 12 s stereo sound state, using
// AnalyserHostState's reader and writer and the fixture's edit.
juce::MemoryBlock loadFixture (const Fixture& fixture)
{
    return loadStateFixture (fixtures.getChildFile (fixture.file), fixtures.getChildFile ("stereo-48k-12s.kolustate"),
                             { AnalyserHostState::readElement, AnalyserHostState::writeElement }, fixture.edit);
}
// The limiter is on inside the session while the IsLimiting switch says "0"; the switch must win.
const Fixture limitingSessionUnderBypass{ "analyser-state-session-limits-switch-bypass.kolustate",
                                          "a session whose limiter is on, the switch at Bypass, synchronised",
                                          [] (auto& x)
                                          {
                                              withSessionLimiter (x, true);
                                              x.setAttribute ("IsLimiting", "0");
                                              x.setAttribute ("IsSynchronisedToHost", "1");
                                          },
                                          "Stereo" };
} // namespace

TEST (AnalyserStateFixtures, ASessionThatLimitsUnderABypassSwitchPassesTheAudioUnchanged)
{
    // A hot programme: 2 dB over full scale, which the session's limiter would pull down hard. Whole blocks only:
    // the runs play no partial block.
    const auto length = (std::size_t) rate / block * block;
    // An amplitude of 1.25 is about 1.9 dB over full scale, so any limiting would change samples.
    const Channels input{ makeSine (rate, 997.0, 1.25, length), makeWhiteNoise (length, 0.9, 21) };
    const auto state = loadFixture (limitingSessionUnderBypass);
    // Stops before playing if the loaded state is 9 bytes or fewer.
    ASSERT_GT (state.getSize(), 9u);
    for (const char* format : { "LV2", "VST3" })
    {
        SCOPED_TRACE (format);
        // LV2 is run through its URI and bundle; VST3 is prepared again after the restore.
        const auto run = std::string (format) == "LV2" ? runStateInLv2 (KOLU_ANALYSER_LV2_URI, KOLU_ANALYSER_LV2_BUNDLE,
                                                                        state, input, rate, block)
                                                       : runStateInVst3 (KOLU_ANALYSER_VST3_BUNDLE, state, input, rate,
                                                                         block, { .prepareAfterRestore = true });
        ASSERT_EQ (run.output.size(), 2u);
        ASSERT_GT (run.latency, 0);
        const auto latency = (std::size_t) run.latency;
        // The comparison is exact: any gain change, even a tiny one, counts as a differing sample.
        int differing = 0;
        float largestDifference = 0.0f;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < run.output[c].size(); ++k)
            {
                // The first latency samples are silence, and after them each output sample is the
                // input shifted by the latency.
                const float expected = k < latency ? 0.0f : input[c][k - latency];
                const float difference = std::abs (run.output[c][k] - expected);
                differing += difference != 0.0f ? 1 : 0;
                largestDifference = std::max (largestDifference, difference);
            }
        EXPECT_EQ (differing, 0) << "largest difference " << largestDifference;
        // savedAgain is the state the plug-in saved after the run; its IsLimiting must still be
        // "0".
        const auto saved = AnalyserHostState::readElement (run.savedAgain.getData(), (int) run.savedAgain.getSize());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("IsLimiting"), "0");
    }
}

TEST (AnalyserStateFixtures, RestoredAsAHostWouldEveryChannelStaysAligned)
{
    // One second of noise per channel, with different seeds so each channel's delay is measured on
    // its own signal.
    const auto length = (std::size_t) rate;
    const Channels input{ makeWhiteNoise (length, 0.1, 11), makeWhiteNoise (length, 0.1, 12) };
    for (const char* format : { "LV2", "VST3" })
        for (const auto& fixture : fixtureTable)
        {
            SCOPED_TRACE (std::string (format) + ", " + fixture.what + " (" + fixture.file + ")");
            const auto state = loadFixture (fixture);
            ASSERT_GT (state.getSize(), 9u);
            const auto run =
                std::string (format) == "LV2"
                    ? runStateInLv2 (KOLU_ANALYSER_LV2_URI, KOLU_ANALYSER_LV2_BUNDLE, state, input, rate, block)
                    : runStateInVst3 (KOLU_ANALYSER_VST3_BUNDLE, state, input, rate, block,
                                      { .prepareAfterRestore = true });
            ASSERT_EQ (run.output.size(), 2u);
            ASSERT_GT (run.latency, 0);
            // The delay is found by cross-correlation, passing 2 * latency, and must equal the
            // reported latency exactly.
            const int left = delayByCrossCorrelation (input[0], run.output[0], 2 * run.latency);
            const int right = delayByCrossCorrelation (input[1], run.output[1], 2 * run.latency);
            const auto saved =
                AnalyserHostState::readElement (run.savedAgain.getData(), (int) run.savedAgain.getSize());
            ASSERT_NE (saved, nullptr);
            // One line per run goes to the log, showing the measured delays and the attributes
            // saved again.
            std::cout << format << " | " << fixture.what << " | delay left " << left << ", right " << right
                      << " (reported " << run.latency << ") | saved layout "
                      << saved->getStringAttribute ("ChannelConfiguration") << ", IsLimiting "
                      << saved->getStringAttribute ("IsLimiting") << ", HorizontalScaling "
                      << saved->getStringAttribute ("HorizontalScaling") << std::endl;
            EXPECT_EQ (left, run.latency);
            EXPECT_EQ (right, run.latency);
            // For the mono-session fixtures the session's layout is expected, whatever the
            // attribute said.
            EXPECT_EQ (saved->getStringAttribute ("ChannelConfiguration"), fixture.layoutSavedAgain);
            EXPECT_EQ (saved->getStringAttribute ("IsLimiting"), "0");
            // A scaling of 3e38 must not come back larger than 1e7.
            EXPECT_LE (saved->getDoubleAttribute ("HorizontalScaling"), 1.0e7);
        }
}

TEST (AnalyserStateFixtures, DamagedHistoryCountsAreRefusedAndTheOutputKeepsToTheReportedLatency)
{
    // The committed sound state with its gain-reduction history emptied (a history never written is stored as count 1
    // and no block) and that count damaged, restored into the VST3 bundle while the transport plays.
    juce::MemoryBlock sound;
    // The 12 s stereo state is decoded once, and each case damages a copy of its session.
    ASSERT_TRUE (fixtures.getChildFile ("stereo-48k-12s.kolustate").loadFileAsData (sound));
    const auto soundXml = AnalyserHostState::readElement (sound.getData(), (int) sound.getSize());
    ASSERT_NE (soundXml, nullptr);
    const auto bytes = AnalyserHostState::decodeSession (soundXml->getStringAttribute ("CachedMeteringSession"));
    ASSERT_TRUE (bytes.has_value());
    juce::MemoryInputStream in (*bytes, false);
    const auto session = readMeteringSession (in, 2);

    struct Case
    {
        const char* label;
        std::int64_t gainReductionCount;
    };
    // The counts are one just past the 32-bit signed range, a negative count, and a count one
    // larger than a block holds while no block is stored.
    const Case cases[] = {
        { "2^31", std::int64_t{ 1 } << 31 },
        { "negative", -1 },
        { "more values than one block holds, none present", session.gainReductionHistory.blockSize + 1 },
    };
    const auto length = (std::size_t) rate;
    const Channels input{ makeWhiteNoise (length, 0.1, 11), makeWhiteNoise (length, 0.1, 12) };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto damaged = session;
        // Empties the gain-reduction history, then keeps the block size and sets only the damaged
        // count.
        damaged.gainReductionHistory = {};
        damaged.gainReductionHistory.blockSize = session.gainReductionHistory.blockSize;
        damaged.gainReductionHistory.valueCount = c.gainReductionCount;
        auto xml = std::make_unique<juce::XmlElement> (*soundXml);
        xml->setAttribute ("CachedMeteringSession", streamOfRecord (damaged).toBase64Encoding());
        juce::MemoryBlock state;
        // Packs the damaged session back into a full state the VST3 host can restore.
        AnalyserHostState::writeElement (*xml, state);

        // Only VST3 is run here, with the default options.
        const auto run = runStateInVst3 (KOLU_ANALYSER_VST3_BUNDLE, state, input, rate, block);
        ASSERT_EQ (run.output.size(), 2u);
        ASSERT_GT (run.latency, 0);
        EXPECT_EQ (delayByCrossCorrelation (input[0], run.output[0], 2 * run.latency), run.latency);
        EXPECT_EQ (delayByCrossCorrelation (input[1], run.output[1], 2 * run.latency), run.latency);

        // Refused whole: the instance meters on from its own session, not from the 12 s the state holds.
        const auto saved = AnalyserHostState::readElement (run.savedAgain.getData(), (int) run.savedAgain.getSize());
        ASSERT_NE (saved, nullptr);
        const auto savedBytes = AnalyserHostState::decodeSession (saved->getStringAttribute ("CachedMeteringSession"));
        ASSERT_TRUE (savedBytes.has_value());
        juce::MemoryInputStream savedIn (*savedBytes, false);
        // The session saved again must be shorter than the 12 s fixture, which shows the damaged
        // state was not taken.
        EXPECT_LT (readMeteringSession (savedIn, 2).maxPosition, session.maxPosition);
    }
}
} // namespace kolu::test::analyser_state_fixtures_test
