/*
 * Checks the start offset in two steps: the leading digits of the entered text become a sample
 * count, and applying that count stores it on the processor for the next AudioSuite pass while the
 * meter already running keeps its position.
 */
#include "editor/StartOffset.h"

#include "../processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace start_offset_test
{
using namespace kolu;
using namespace kolu::test;

TEST (StartOffset, TheLeadingDigitsAreTheOffset)
{
    struct Case
    {
        const char* text;
        std::uint64_t offset;
    };
    // Reading stops at the first non-digit, so "12ab3" gives 12 and text without leading digits
    // gives 0; 23 nines exceed the 64-bit range and are expected to clamp to its maximum.
    for (const auto& c : { Case{ "48000", 48000 }, Case{ "", 0 }, Case{ "input value", 0 }, Case{ "12ab3", 12 },
                           Case{ "9999999999", 9999999999ull },
                           Case{ "99999999999999999999999", std::numeric_limits<std::uint64_t>::max() } })
        EXPECT_EQ (startOffsetFromText (c.text), c.offset) << c.text;
}

TEST (StartOffset, IsKeptForTheNextPassAndLeavesTheRunningMeterAlone)
{
    KoluLoudnessSuiteAudioProcessor processor;
    setInputCount (processor, 2);
    processor.isAudioSuite = true;
    processor.prepareToPlay (48000.0, 512);
    const auto meter = processor.getMeter();
    ASSERT_NE (meter, nullptr);
    const auto before = meter->currentPosition.load();

    EXPECT_EQ (applyStartOffset (processor, "48000"), 48000u);

    EXPECT_EQ (processor.audioSuiteStartPosition.load(), 48000u);
    EXPECT_EQ (meter->currentPosition.load(), before) << "a pass running now is not moved under it";

    // Starting a pre-analysis pass is what moves the meter to the stored 48000.
    processor.audioSuitePreAnalyse (65536);
    EXPECT_EQ (processor.getMeter()->currentPosition.load(), 48000u) << "the next pass starts there";
}
} // namespace start_offset_test
