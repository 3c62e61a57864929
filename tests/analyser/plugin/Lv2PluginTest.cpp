/*
 * Runs the built LV2 bundle through Lv2TestHost and checks that each output channel is the input
 * delayed by exactly the latency the plug-in reports. It does this at 44.1 kHz and 48 kHz, with
 * position events on every block or only on the first. runThroughBundle feeds one signal to both
 * inputs in whole blocks, reads the latency control until it has a value, and joins the output
 * blocks. The test then compares every sample exactly.
 */
#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolu::test::lv2_plugin_test
{
namespace
{
/** Runs a stereo signal through the built LV2 bundle in blocks; returns the output and the
    latency the plug-in reported after its first block. */
struct Lv2Run
{
    // One vector per output channel, each block appended in order.
    std::vector<std::vector<float>> output;
    // Stays -1 until the latency control gives a value that is not negative.
    int latency = -1;
};

Lv2Run runThroughBundle (double rate, int block, const std::vector<float>& signal,
                         Lv2TestHost::PositionEvents positions)
{
    Lv2TestHost host (KOLU_ANALYSER_LV2_URI, rate, block, KOLU_ANALYSER_LV2_BUNDLE);
    EXPECT_EQ (host.getName(), "Kolu Loudness Suite");
    EXPECT_EQ (host.getNumAudioInputs(), 2);
    EXPECT_EQ (host.getNumAudioOutputs(), 2);
    // The transport is set before the first block, with the case's position-event mode.
    host.setTransport ({ true, 0, 120.0 }, positions);

    Lv2Run run;
    run.output.assign (2, {});
    std::vector<float> outLeft ((std::size_t) block), outRight ((std::size_t) block);
    // Only whole blocks are played, so a tail shorter than a block is dropped.
    for (std::size_t start = 0; start + (std::size_t) block <= signal.size(); start += (std::size_t) block)
    {
        // Both inputs point at the same samples, so both outputs must match one expected signal.
        const float* inputs[]{ signal.data() + start, signal.data() + start };
        float* outputs[]{ outLeft.data(), outRight.data() };
        host.process (inputs, outputs, block);
        if (run.latency < 0)
            run.latency = (int) host.getControl ("latency").value_or (-1.0f);
        run.output[0].insert (run.output[0].end(), outLeft.begin(), outLeft.end());
        run.output[1].insert (run.output[1].end(), outRight.begin(), outRight.end());
    }
    return run;
}

TEST (AnalyserLv2, OutputIsTheInputDelayedByTheReportedLatency)
{
    struct Case
    {
        double rate;
        Lv2TestHost::PositionEvents positions;
        const char* label;
    };
    const Case cases[]{
        { 44100.0, Lv2TestHost::PositionEvents::everyBlock, "44.1 kHz, playing" },
        { 48000.0, Lv2TestHost::PositionEvents::everyBlock, "48 kHz, playing" },
        { 48000.0, Lv2TestHost::PositionEvents::nextBlockOnly, "48 kHz, a position on the first block only" },
    };
    for (const auto& c : cases)
    {
        // Two seconds of noise at amplitude 0.25.
        const auto signal = makeWhiteNoise ((std::size_t) c.rate * 2, 0.25);
        const auto run = runThroughBundle (c.rate, 512, signal, c.positions);
        ASSERT_GT (run.latency, 0) << c.label;
        const auto latency = (std::size_t) run.latency;
        // The output is the signal rounded down to whole blocks: at 48 kHz, 96000 / 512 is 187
        // blocks, or 95744 samples.
        ASSERT_EQ (run.output[0].size(), signal.size() / 512 * 512) << c.label;
        for (std::size_t k = 0; k < run.output[0].size(); ++k)
        {
            // The first latency samples must be silence, and every sample after them must match
            // exactly.
            const float expected = k < latency ? 0.0f : signal[k - latency];
            ASSERT_EQ (run.output[0][k], expected) << c.label << " sample " << k;
            ASSERT_EQ (run.output[1][k], expected) << c.label << " sample " << k;
        }
    }
}
} // namespace
} // namespace kolu::test::lv2_plugin_test
