// Damaged and unusual saved states, committed as fixtures, restored into the built plug-in as a host would
// (LV2 through lilv, VST3 through the framework's hosting), then played from the first sample: the output must
// be the input delayed by the latency the plug-in reports, its true peak (the reference meter's) under the
// threshold the parameters show, and every parameter a number.

#include "KoluLimiterAudioProcessor.h"
#include "KoluLimiterState.h"

#include "limiter/processor/ReferenceTruePeak.h"
#include "support/Alignment.h"
#include "support/Signals.h"
#include "support/plugin_hosts/StateFixtureRuns.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace kolu::test::limiter_state_fixtures_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
const std::string limiterUri = "https://dravin.audio/plugins/kolu-limiter";

const juce::File fixtures (KOLU_LIMITER_STATE_FIXTURES);

/** A fixture: how it is made from the committed sound state, and the threshold the plug-in must hold after it. */
struct Fixture
{
    const char* file;
    const char* what;
    std::function<void (juce::XmlElement&)> edit;
    double threshold;
};

void setParam (juce::XmlElement& xml, const char* id, const juce::String& value)
{
    xml.getChildByName ("KoluLimiter")->getChildByAttribute ("id", id)->setAttribute ("value", value);
}

/** Synchronised, so that only the threshold differs from a state that limits. */
void synchronisedAt (juce::XmlElement& xml, const char* threshold)
{
    xml.setAttribute ("IsSynchronisedToHost", "1");
    setParam (xml, "Threshold", threshold);
}

const Fixture fixtureTable[] = {
    { "limiter-state-unsynchronised.bin", "not synchronised (\"0\")",
      [] (auto& x) { x.setAttribute ("IsSynchronisedToHost", "0"); }, -6.0 },
    { "limiter-state-synchronised-true.bin", "synchronised written \"true\"",
      [] (auto& x) { x.setAttribute ("IsSynchronisedToHost", "true"); }, -6.0 },
    { "limiter-state-damaged-flags.bin", "flags and scaling damaged",
      [] (auto& x)
      {
          x.setAttribute ("IsSynchronisedToHost", "4.9e-324");
          x.setAttribute ("IsViewExpanded", "nan");
          x.setAttribute ("HorizontalScaling", "3e38");
      },
      -6.0 },
    { "limiter-state-nan-parameters.bin", "every parameter \"nan\"",
      [] (auto& x)
      {
          x.setAttribute ("IsSynchronisedToHost", "1");
          for (auto* param : x.getChildByName ("KoluLimiter")->getChildIterator())
              param->setAttribute ("value", "nan");
          x.setAttribute ("ThresholdInDb", "nan");
      },
      0.0 },
    { "limiter-state-session-count.bin", "session byte count 12345678901",
      [] (auto& x)
      {
          x.setAttribute ("IsSynchronisedToHost", "1");
          const auto text = x.getStringAttribute ("CachedLimitingSession");
          x.setAttribute ("CachedLimitingSession", "12345678901" + text.substring (text.indexOfChar ('.')));
      },
      -6.0 },
    { "limiter-state-threshold-20.bin", "threshold -20 dB", [] (auto& x) { synchronisedAt (x, "-20"); }, -20.0 },
    { "limiter-state-threshold-40.bin", "threshold -40 dB", [] (auto& x) { synchronisedAt (x, "-40"); }, -40.0 },
    { "limiter-state-threshold-60.bin", "threshold -60 dB", [] (auto& x) { synchronisedAt (x, "-60"); }, -60.0 },
};

/** The fixture's bytes: written from the committed sound state when KOLU_WRITE_FIXTURES is set, else read. */
juce::MemoryBlock loadFixture (const Fixture& fixture)
{
    return loadStateFixture (fixtures.getChildFile (fixture.file), fixtures.getChildFile ("limiter-state-1.bin"),
                             { KoluLimiterState::parse, juce::AudioProcessor::copyXmlToBinary }, fixture.edit);
}

/** Quiet white noise (for the delay), then loud pink noise and a sine at a quarter of the rate 6 dB over
    full scale (for the ceiling), from the first sample. */
Channels programme()
{
    const auto half = (std::size_t) rate / 2;
    Channels channels{ makeWhiteNoise (half, 0.05, 1), makeWhiteNoise (half, 0.05, 2) };
    const auto loud = makePinkNoise (half, decibelsToGain (12.0), 3);
    const auto sine = makeSine (rate, rate / 4.0 - 1.0, 2.0, half);
    channels[0].insert (channels[0].end(), loud.begin(), loud.end());
    channels[1].insert (channels[1].end(), sine.begin(), sine.end());
    return channels;
}

} // namespace

TEST (LimiterStateFixtures, RestoredAsAHostWouldTheyStayAlignedInRangeAndUnderTheCeiling)
{
    const auto input = programme();
    const auto quietLength = (std::size_t) rate / 2;
    for (const char* format : { "LV2", "VST3" })
        for (const auto& fixture : fixtureTable)
        {
            SCOPED_TRACE (std::string (format) + ", " + fixture.what + " (" + fixture.file + ")");
            const auto state = loadFixture (fixture);
            ASSERT_GT (state.getSize(), 9u);
            const auto run =
                std::string (format) == "LV2"
                    ? runStateInLv2 (limiterUri, KOLU_LIMITER_LV2_BUNDLE, state, input, rate, block)
                    : runStateInVst3 (KOLU_LIMITER_VST3_BUNDLE, state, input, rate, block, { .parametersRead = 8 });
            ASSERT_EQ (run.output.size(), 2u);
            ASSERT_GT (run.latency, 0);

            const Channels quietIn{ { input[0].begin(), input[0].begin() + (long) quietLength } };
            const Channels quietOut{ { run.output[0].begin(), run.output[0].begin() + (long) quietLength } };
            const int delay = delayByCrossCorrelation (quietIn[0], quietOut[0], 2 * run.latency);
            const double peak = measureReference (run.output, rate).truePeakDb;

            const auto saved = KoluLimiterState::parse (run.savedAgain.getData(), (int) run.savedAgain.getSize());
            ASSERT_NE (saved, nullptr);
            const auto* tree = saved->getChildByName ("KoluLimiter");
            ASSERT_NE (tree, nullptr);
            const double savedThreshold = tree->getChildByAttribute ("id", "Threshold")->getDoubleAttribute ("value");

            std::cout << format << " | " << fixture.what << " | delay " << delay << " (reported " << run.latency
                      << ") | true peak " << juce::String (peak, 2) << " dBTP (threshold " << fixture.threshold
                      << ") | saved threshold " << savedThreshold << " | IsSynchronisedToHost "
                      << saved->getStringAttribute ("IsSynchronisedToHost") << std::endl;

            EXPECT_EQ (delay, run.latency) << "the output moved against the latency the host compensates";
            EXPECT_LE (peak, fixture.threshold + 0.1);
            EXPECT_DOUBLE_EQ (savedThreshold, fixture.threshold);
            EXPECT_DOUBLE_EQ (saved->getDoubleAttribute ("ThresholdInDb"), fixture.threshold);
            EXPECT_EQ (tree->getNumChildElements(), 8);
            for (auto* param : tree->getChildIterator())
                EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->getStringAttribute ("id");
            for (float value : run.hostParameters)
                EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
            if (!run.hostParameters.empty())
            {
                EXPECT_NEAR (run.hostParameters[0], (fixture.threshold + 60.0) / 60.0, 1e-4)
                    << "the threshold the host reads";
            }
        }
}
} // namespace kolu::test::limiter_state_fixtures_test
