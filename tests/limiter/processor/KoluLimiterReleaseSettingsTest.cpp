// The release settings belong to the user and the host: seconds of limiting, with the processor's timer and the
// message loop running as in a host, change neither the parameters nor what the host state holds of them, while the
// automatic release's own reading keeps moving for the window.

#include "KoluLimiterAudioProcessor.h"
#include "KoluLimiterState.h"

#include "limiter/processor/LimiterProcessorFixture.h"
#include "limiter/processor/ParameterReportCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace kolu_limiter_release_settings_test
{
using namespace kolu;

namespace
{
using ReportCounter = kolu::test::ParameterReportCounter;

/** The parameter tree's values in a saved host state, by identifier; the meters, which report readings, left out. */
std::map<std::string, std::string> settingsInState (KoluLimiterAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // A state that does not parse gives an empty map, which the caller's ASSERT_FALSE rejects.
    const auto xml = KoluLimiterState::parse (state.getData(), (int) state.getSize());
    std::map<std::string, std::string> values;
    if (xml == nullptr)
        return values;
    // Looks at every child of the root and every PARAM within it, so the comparison covers the
    // whole parameter tree whatever its tag.
    for (const auto* tree : xml->getChildIterator())
        for (const auto* parameter : tree->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = parameter->getStringAttribute ("id");
            // The meters change with the audio, so they are left out of the comparison.
            if (id != "TruePeak" && id != "GainReduction")
                values[id.toStdString()] = parameter->getStringAttribute ("value").toStdString();
        }
    return values;
}

/** A tone whose level steps every half second, so that the automatic release has something to follow. */
std::vector<float> steppedTone (double rate, double seconds)
{
    const auto length = (std::size_t) (rate * seconds);
    auto tone = test::makeSine (rate, 997.0, 1.0, length);
    // Half a second of samples. At 48 kHz the level alternates every 24000 samples between 1.0 and
    // 0.3, about -10.5 dB. Both levels are above the test's -12 dB threshold, so the gain
    // reduction keeps changing.
    const auto step = (std::size_t) (rate / 2.0);
    for (std::size_t i = 0; i < length; ++i)
        tone[i] *= (i / step) % 2 == 0 ? 1.0f : 0.3f;
    return tone;
}

// Unlike the meter test, this waits only for both queues to be empty, for at most 2000 × 1 ms.
void waitForTheWorker (HistoryTruePeakBrickWallLimiter& engine)
{
    for (int i = 0; i < 2000 && !(engine.truePeakQueue.write_available() == engine.queueCapacity &&
                                  engine.gainReductionQueue.write_available() == engine.queueCapacity);
         ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace

TEST (KoluLimiterReleaseSettings, FiveSecondsOfLimitingLeaveThemAsTheUserSetThem)
{
    struct Case
    {
        const char* label;
        float autoRelease;
        float releaseTimeMs, reactivity; // what the user set; the declared defaults are 1 and 1
    };
    const Case cases[] = {
        { "automatic release, defaults", 1.0f, 1.0f, 1.0f },
        { "automatic release, the user's own values", 1.0f, 250.0f, 2.37f },
        { "manual release, defaults", 0.0f, 1.0f, 1.0f },
        { "manual release, a reactivity between the steps of its range", 0.0f, 80.0f, 1.234f },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    constexpr int blocksPerTick = 4; // the timer's 40 ms
    // Five seconds is 240000 samples, exactly 125 ticks of 1920 samples, so every piece taken
    // below lies inside the tone.
    const auto tone = steppedTone (rate, 5.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KoluLimiterAudioProcessor processor;
        processor.IsSynchronisedToHost = false;
        processor.limitingActive = true;
        test::setParameter (processor, "Threshold", -12.0f);
        test::setParameter (processor, "AutoRelease", c.autoRelease);
        test::setParameter (processor, "ReleaseTime", c.releaseTimeMs);
        test::setParameter (processor, "AutoReleaseReactivity", c.reactivity);
        processor.prepareToPlay (rate, block);
        // Read back after setting, since the stored value may differ from the one requested, for
        // instance a reactivity between the range's steps. The checks at the end compare against
        // this stored value.
        const auto releaseTime = processor.parameters.getRawParameterValue ("ReleaseTime")->load();
        const auto reactivity = processor.parameters.getRawParameterValue ("AutoReleaseReactivity")->load();
        // Snapshot of the saved settings before any audio, compared with the state after the five
        // seconds.
        const auto before = settingsInState (processor);
        ASSERT_FALSE (before.empty());

        // Counting starts here, so reports caused by the setup above are not counted.
        ReportCounter counter (processor);
        std::set<int> automaticReadings;
        // Each iteration feeds one tick's worth of audio in four blocks. It then lets the worker
        // finish, fires the timer and runs the message loop, as a host would between ticks.
        for (std::size_t start = 0; start + block <= tone.size(); start += (std::size_t) block * blocksPerTick)
        {
            const std::vector<float> piece (tone.begin() + (long) start,
                                            tone.begin() + (long) (start + block * blocksPerTick));
            test::runProcessor (processor, { piece, piece }, block);
            waitForTheWorker (*processor.getLimiter());
            processor.timerCallback();
            // Delivers anything posted to the message thread, so a parameter change sent
            // asynchronously would also be counted.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            // getAutomaticReleaseMs gives a value only when there is a reading; the set counts how
            // many distinct readings appeared.
            if (const auto ms = processor.getAutomaticReleaseMs())
                automaticReadings.insert (*ms);
        }

        EXPECT_EQ (counter.reports["ReleaseTime"], 0);
        EXPECT_EQ (counter.reports["AutoReleaseReactivity"], 0);
        EXPECT_EQ (counter.reports["AutoRelease"], 0);
        EXPECT_EQ (counter.reports["ReleaseCurve"], 0);
        EXPECT_GT (counter.reports["GainReduction"], 0) << "the meters still report";
        EXPECT_EQ (processor.parameters.getRawParameterValue ("ReleaseTime")->load(), releaseTime);
        EXPECT_EQ (processor.parameters.getRawParameterValue ("AutoReleaseReactivity")->load(), reactivity);
        EXPECT_EQ (settingsInState (processor), before) << "the host state holds only what the user set";

        // AutoRelease is stored as a float, so 0.5 splits on from off.
        if (c.autoRelease > 0.5f)
        {
            EXPECT_GT (automaticReadings.size(), 1u) << "the window's reading follows the automatic release";
        }
        else
        {
            EXPECT_TRUE (automaticReadings.empty()) << "no automatic reading in manual mode";
        }
    }
}
} // namespace kolu_limiter_release_settings_test
