/*
 * Tests Lv2TestHost against an installed stereo true-peak meter. One test plays a sine through 100
 * blocks, then checks the audio pass-through, compares the two level outputs and checks that
 * unknown symbols are refused. The other checks that an unknown URI throws from the constructor
 * and that an overlong block throws from process.
 */
#include "support/plugin_hosts/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kolu::test::lv2_test_host_test
{
namespace
{
// Debian's x42-plugins: a stereo true-peak meter with ordinary control ports.
constexpr auto truePeakMeterUri = "http://gareus.org/oss/lv2/meters#dBTPstereo";

TEST (Lv2TestHost, RunsAPeerMeterAndReadsItsControlOutputs)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    Lv2TestHost host (truePeakMeterUri, rate, block);
    ASSERT_EQ (host.getNumAudioInputs(), 2);
    ASSERT_EQ (host.getNumAudioOutputs(), 2);

    std::vector<float> left (block), right (block), outLeft (block), outRight (block);
    const float* inputs[]{ left.data(), right.data() };
    float* outputs[]{ outLeft.data(), outRight.data() };
    // n counts samples across all blocks, so the sine stays continuous from one block to the next.
    long long n = 0;
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
        {
            left[(std::size_t) i] = 0.5f * (float) std::sin (2.0 * std::numbers::pi * 997.0 * (double) n / rate);
            // The right channel is a quarter of the left, so its reported level should be lower.
            right[(std::size_t) i] = 0.25f * left[(std::size_t) i];
        }
        host.process (inputs, outputs, block);
    }
    // Both vectors hold only the last block, which is its input and its output.
    EXPECT_EQ (outLeft, left) << "the meter passes its audio through";
    const auto levelLeft = host.getControl ("levelL");
    const auto levelRight = host.getControl ("levelR");
    ASSERT_TRUE (levelLeft.has_value() && levelRight.has_value());
    EXPECT_GT (*levelLeft, *levelRight);
    EXPECT_FALSE (host.setControl ("noSuchPort", 1.0f));
    EXPECT_FALSE (host.getControl ("noSuchPort").has_value());
}

TEST (Lv2TestHost, RefusesUnknownPluginsAndOverlongBlocks)
{
    EXPECT_THROW (Lv2TestHost ("urn:kolu:no-such-plugin", 48000.0, 512), std::runtime_error);
    Lv2TestHost host (truePeakMeterUri, 48000.0, 64);
    std::vector<float> buffer (128);
    const float* inputs[]{ buffer.data(), buffer.data() };
    float* outputs[]{ buffer.data(), buffer.data() };
    // The block is 128 samples against the maximum of 64 given to this host.
    EXPECT_THROW (host.process (inputs, outputs, 128), std::invalid_argument);
}
} // namespace
} // namespace kolu::test::lv2_test_host_test
