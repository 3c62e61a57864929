/*
 * Checks that the processor's timer reports the TruePeak and GainReduction meters to the host only
 * when their readings changed. Audio is run in blocks, then waitForTheWorker lets the limiter's
 * background worker drain its queues. After that, a single timerCallback is counted with a fresh
 * ParameterReportCounter, so each step's counts cover that tick alone.
 */
#include "KoluLimiterAudioProcessor.h"

#include "limiter/processor/LimiterProcessorFixture.h"
#include "limiter/processor/ParameterReportCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace kolu_limiter_meter_reports_test
{
using namespace kolu;

namespace
{
using ReportCounter = kolu::test::ParameterReportCounter;

// Polls for up to 2000 × 5 ms = 10 s. It stops once both queues are empty, which is when
// write_available equals queueCapacity, and the largest recent true peak has become finite.
void waitForTheWorker (HistoryTruePeakBrickWallLimiter& engine)
{
    for (int i = 0; i < 2000 && !(engine.truePeakQueue.write_available() == engine.queueCapacity &&
                                  engine.gainReductionQueue.write_available() == engine.queueCapacity &&
                                  std::isfinite (engine.getLargestRecentTruePeak()));
         ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}
} // namespace

// Each report is a message to the host; in LV2 one event to the host's UI. Readings that stay the same are not
// sent again on every 40 ms tick, so a host's buffer to its UI never fills with repeats.
TEST (KoluLimiterMeterReports, ChangedReadingsAreReportedOnceAndUnchangedOnesNotAgain)
{
    KoluLimiterAudioProcessor processor;
    processor.limitingActive = true;
    processor.IsSynchronisedToHost = false;
    test::setParameter (processor, "Threshold", -6.0f);
    processor.prepareToPlay (48000.0, 480);
    // A full-scale tone against a -6 dB threshold, so it is limited. The quieter 0.25 tone peaks
    // near -12 dBFS, under the threshold.
    const auto tone = test::makeSine (48000.0, 1000.0, 1.0, 48000);
    const auto quieter = test::makeSine (48000.0, 1000.0, 0.25, 48000);

    struct Step
    {
        const char* label;
        const std::vector<float>* audio;
        int expectedReports; // for each meter
    };
    const Step steps[] = {
        { "a limited tone", &tone, 1 },          { "no new audio", nullptr, 0 },
        { "still no new audio", nullptr, 0 },    { "a quieter tone", &quieter, 1 },
        { "no new audio after it", nullptr, 0 },
    };
    for (const auto& step : steps)
    {
        if (step.audio != nullptr)
        {
            test::runProcessor (processor, { *step.audio, *step.audio }, 480);
            waitForTheWorker (*processor.getLimiter());
        }
        // Built anew for each step, so counts from earlier ticks never carry over.
        ReportCounter counter (processor);
        processor.timerCallback();
        EXPECT_EQ (counter.reports["TruePeak"], step.expectedReports) << step.label;
        EXPECT_EQ (counter.reports["GainReduction"], step.expectedReports) << step.label;
        if (step.audio == nullptr)
        {
            EXPECT_EQ (counter.reports["ReleaseTime"], 0) << step.label << ": the automatic release time is unchanged";
        }
    }
    // The last reading comes from the quieter tone: 20 × log10(0.25) ≈ -12.04 dB of true peak, and
    // no gain reduction.
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("TruePeak")->load(), -12.0f, 0.3f);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("GainReduction")->load(), 0.0f, 0.1f);
}
} // namespace kolu_limiter_meter_reports_test
