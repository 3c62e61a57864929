/*
 * Drives the processor through a recorded AudioSuite host: initialise, then an analysis pass and a
 * render pass over the same list of window sizes. The gain the analysis settles on is read from
 * the processor, and every checked rendered sample must equal the input times exactly that gain.
 * Window lists cover full, short, oversized, empty and negative windows, and one test starts
 * analysis with limiting switched on.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "aax/RecordingAudioSuiteHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kolu::test::audio_suite_pass_test
{
namespace
{
constexpr double rate = 48000.0;

std::vector<std::vector<float>> stereo (const std::vector<float>& signal) { return { signal, signal }; }

TEST (AnalyserAudioSuite, GainBringsTheSelectionToTheTargetAndTheRenderIsAligned)
{
    struct Case
    {
        double amplitude;
        double expectedGain;
        double tolerance;
        const char* label;
    };
    // A 0.1 sine is labelled -20 LUFS, so reaching -23 needs -3 dB, a gain of 10^(-3/20) =
    // 10^-0.15, about 0.708; silence must keep a gain of exactly 1.
    const Case cases[]{
        { 0.1, std::pow (10.0, -0.15), 0.005, "-20 LUFS to -23" },
        { 0.0, 1.0, 0.0, "silence keeps gain 1" },
    };
    for (const auto& c : cases)
    {
        KoluLoudnessSuiteAudioProcessor processor;
        const auto signal = makeSine (rate, 997.0, c.amplitude, (std::size_t) (rate * 10));
        RecordingAudioSuiteHost host (processor, rate, stereo (signal), 2);
        host.initialise();
        ASSERT_NE (processor.getMeter(), nullptr) << c.label;
        EXPECT_EQ (processor.getMeter()->maxBlockSize, 65536) << c.label;

        // Seven windows of 65536 plus 21248 make 480000 samples, the full 10 s of the signal at 48
        // kHz.
        const std::vector<int> windows{ 65536, 65536, 65536, 65536, 65536, 65536, 65536, 21248 };
        host.analyse (windows);
        host.render (windows);

        EXPECT_NEAR (processor.audioSuiteGain, c.expectedGain, c.tolerance) << c.label;
        EXPECT_FALSE (processor.IsLimiting.load()) << c.label << ": the peak stays under the limit";
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << c.label;

        const auto& rendered = host.getRendered();
        ASSERT_EQ (rendered[0].size(), signal.size()) << c.label;
        const float gain = processor.audioSuiteGain;
        const std::size_t firstWindowEnd = 65536;
        const std::size_t lastWindowStart = signal.size() - 21248;
        for (std::size_t k = 0; k < signal.size(); ++k)
        {
            // Only the first window and the short last window are compared sample by sample; the
            // windows between are skipped.
            if (k >= firstWindowEnd && k < lastWindowStart)
                continue;
            // Exact float equality: any shift or smoothing of the render would fail here.
            ASSERT_EQ (rendered[0][k], gain * signal[k]) << c.label << " sample " << k;
            ASSERT_EQ (rendered[1][k], gain * signal[k]) << c.label << " sample " << k;
        }
    }
}

TEST (AnalyserAudioSuite, WindowsOfEverySizeKeepTheRenderAligned)
{
    KoluLoudnessSuiteAudioProcessor processor;
    const auto signal = makeSine (rate, 440.0, 0.1, 1024 + 1024 + 512 + 70000);
    RecordingAudioSuiteHost host (processor, rate, stereo (signal), 2);
    host.initialise();
    // 1024 + 1024 + 512 + 70000 covers the 72560 samples, so the empty and negative windows arrive
    // after the signal is used up.
    const std::vector<int> windows{ 1024, 1024, 512, 70000, 0, -5 };
    host.analyse (windows);
    host.render (windows);
    const auto& rendered = host.getRendered()[0];
    ASSERT_EQ (rendered.size(), signal.size());
    const float gain = processor.audioSuiteGain;
    for (std::size_t k = 0; k < signal.size(); ++k)
        ASSERT_EQ (rendered[k], gain * signal[k]) << "sample " << k;
    // 70000 is above the 65536 the host prepared with at first.
    EXPECT_EQ (processor.getMeter()->maxBlockSize, 70000) << "the larger window prepared the processor again";
}

TEST (AnalyserAudioSuite, AnalysisWithLimitingSwitchedOnRebuildsTheMeterFirst)
{
    KoluLoudnessSuiteAudioProcessor processor;
    RecordingAudioSuiteHost host (processor, rate, stereo (makeSine (rate, 997.0, 0.1, 48000)), 2);
    host.initialise();
    // Switched on after initialise, so analysis must both clear the flag and build a new meter.
    processor.IsLimiting = true;
    const auto before = processor.getMeter();
    host.analyse ({ 48000 });
    EXPECT_FALSE (processor.IsLimiting.load());
    EXPECT_NE (processor.getMeter(), before);
}
} // namespace
} // namespace kolu::test::audio_suite_pass_test
