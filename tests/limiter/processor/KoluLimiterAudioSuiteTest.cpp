/*
 * Renders a two-channel selection through KoluLimiterAudioProcessor by way of
 * RecordingAudioSuiteHost and checks the offline result. Two renders of one selection must match
 * bit for bit, and the output must line up with the selection with no delay. A second render in
 * the same instance must start from fresh state. The render helper builds a new processor and host
 * on each call, so no call depends on the one before.
 */
#include "KoluLimiterAudioProcessor.h"

#include "aax/RecordingAudioSuiteHost.h"
#include "limiter/processor/LimiterProcessorFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kolu_limiter_audio_suite_test
{
using namespace kolu;

namespace
{
using Channels = std::vector<std::vector<float>>;

// Sets the threshold before the host is initialised, then renders the same windows renders times.
// The test fails if the processor recorded an exception while rendering.
Channels render (const Channels& selection, double rate, float thresholdDb, const std::vector<int>& windows,
                 int renders = 1)
{
    KoluLimiterAudioProcessor processor;
    test::setParameter (processor, "Threshold", thresholdDb);
    RecordingAudioSuiteHost host (processor, rate, selection, 2);
    host.initialise();
    for (int i = 0; i < renders; ++i)
        host.render (windows);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
    return host.getRendered();
}
} // namespace

TEST (KoluLimiterAudioSuite, RendersAlignedWithTheSelectionAndAlike)
{
    const double rate = 48000.0;
    const auto quiet = test::makeSine (rate, 997.0, 0.25, 30000);
    const auto impulse = test::makeImpulse (30000, 1234, 0.25f);
    const Channels selection{ quiet, impulse };
    // The windows add up to the selection: 3 × 8192 + 5424 = 30000 samples.
    const std::vector<int> windows{ 8192, 8192, 8192, 5424 };

    const auto first = render (selection, rate, -1.0f, windows);
    const auto second = render (selection, rate, -1.0f, windows);
    EXPECT_EQ (first, second) << "two renders of one selection are bit-identical";

    ASSERT_EQ (first[0].size(), quiet.size());
    double worst = 0.0;
    // Away from the selection's abrupt edges, which the resampling filters round off.
    for (std::size_t i = 1000; i + 1000 < quiet.size(); ++i)
        worst = std::max (worst, (double) std::abs (first[0][i] - quiet[i]));
    // A 0.25 sine peaks near -12 dBFS, under the -1 dB threshold, so it must come back unchanged.
    // A shift of even one sample would leave a difference far above -90 dB. The 1e-30 keeps log10
    // finite when the two signals match exactly.
    EXPECT_LT (20.0 * std::log10 (worst + 1e-30), -90.0) << "no delay";
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < impulse.size(); ++i)
        if (std::abs (first[1][i]) > std::abs (first[1][loudest]))
            loudest = i;
    // The impulse's peak must stay at sample 1234, which checks alignment on the second channel as
    // well.
    EXPECT_EQ (loudest, 1234u);
}

TEST (KoluLimiterAudioSuite, TwoRendersInOneInstanceStartAfresh)
{
    const double rate = 44100.0;
    const auto loud = test::makeSine (rate, 440.0, 2.0, 20000);
    const Channels selection{ loud, loud };
    // 4 × 4096 + 3616 = 20000, the selection's length.
    const std::vector<int> windows{ 4096, 4096, 4096, 4096, 3616 };
    KoluLimiterAudioProcessor processor;
    test::setParameter (processor, "Threshold", -6.0f);
    RecordingAudioSuiteHost host (processor, rate, selection, 2);
    host.initialise();
    host.render (windows);
    host.render (windows);
    const auto& rendered = host.getRendered();
    // The host appends each render, so two renders give 2 × 20000 samples per channel.
    ASSERT_EQ (rendered[0].size(), 2 * loud.size());
    for (std::size_t i = 0; i < loud.size(); ++i)
        ASSERT_EQ (rendered[0][i], rendered[0][loud.size() + i])
            << "the second render carries no tail of the first, at " << i;
    float peak = 0.0f;
    for (float s : rendered[0])
        peak = std::max (peak, std::abs (s));
    // The 2.0 sine peaks near +6 dBFS; the output must stay under -5.9 dB, within 0.1 dB of the -6
    // dB threshold.
    EXPECT_LT (20.0f * std::log10 (peak), -5.9f);
}
} // namespace kolu_limiter_audio_suite_test
