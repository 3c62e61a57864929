/*
 * Checks how StoredStateText reads stored text: counted base64 blocks, flags and numbers. Each
 * test walks a table of cases. decodeBlock must throw std::runtime_error on any malformed or
 * oversized block, while readFlag and readNumber give an empty optional for damaged text rather
 * than a guess.
 */
#include "settings/StoredStateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kolu::test::stored_state_text_test
{
namespace
{
juce::String encodedSession()
{
    // Appending the first byte of each int i gives a block of exactly 300 bytes; its encoding is a
    // byte count, a dot, then the characters.
    juce::MemoryBlock bytes;
    for (int i = 0; i < 300; ++i)
        bytes.append (&i, 1);
    return bytes.toBase64Encoding();
}
} // namespace

TEST (StoredStateText, TheByteCountIsCheckedAgainstTheTextBeforeDecoding)
{
    const auto text = encodedSession();
    // The body keeps the dot, so each case can put a different count, or none, in front of the
    // same characters.
    const auto body = text.substring (text.indexOfChar ('.'));
    ASSERT_TRUE (StoredStateText::decodeBlock (text).has_value());
    EXPECT_EQ (StoredStateText::decodeBlock (text)->getSize(), 300u);
    // An empty text gives an empty optional rather than a throw; only malformed text throws.
    EXPECT_FALSE (StoredStateText::decodeBlock ({}).has_value()) << "an empty text holds nothing";

    struct Case
    {
        const char* label;
        juce::String text;
    };
    // 300 bytes take 400 characters (300 × 8 / 6), so any count the characters cannot hold is
    // refused before decoding, even a huge one such as 1 GiB.
    const Case refused[] = {
        { "negative count", "-5" + body },
        { "count beyond 32 bits", "12345678901" + body },
        { "1 GiB over 400 characters", "1073741824" + body },
        { "one byte more than the characters hold", "301" + body.dropLastCharacters (1) },
        { "sign", "+12" + body },
        { "no count", body },
        { "no dot", "12" },
        { "a character outside the alphabet", "300" + body.replace ("A", "/") },
        { "spaces", " 300" + body },
    };
    for (const auto& c : refused)
        EXPECT_THROW (StoredStateText::decodeBlock (c.text), std::runtime_error) << c.label;
    // The second argument caps the byte count; 300 bytes against a cap of 299 throws.
    EXPECT_THROW (StoredStateText::decodeBlock (text, 299), std::runtime_error) << "over the caller's limit";
}

TEST (StoredStateText, FlagsReadAsTheFrameworkWritesThemAndDamageReadsAsNothing)
{
    struct Case
    {
        const char* text;
        std::optional<bool> expected;
    };
    // Any whole number reads as a flag, nonzero meaning true. The words true, yes, false and no
    // match in any case, and surrounding spaces are ignored. Fractions, infinities, NaN, numbers
    // too large and trailing text read as nothing.
    const Case cases[] = {
        { "1", true },
        { "0", false },
        { "true", true },
        { "TRUE", true },
        { "yes", true },
        { "false", false },
        { "No", false },
        { "2", true },
        { "-1", true },
        { " 1 ", true },
        { "00", false },
        { "", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "-inf", std::nullopt },
        { "4.9e-324", std::nullopt },
        { "1e308", std::nullopt },
        { "0.5", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "1x", std::nullopt },
        { "t", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StoredStateText::readFlag (c.text), c.expected) << '"' << c.text << '"';

    juce::XmlElement element ("S");
    element.setAttribute ("On", "1");
    element.setAttribute ("Damaged", "4.9e-324");
    EXPECT_TRUE (StoredStateText::readFlagAttribute (element, "On", false));
    // A damaged attribute gives back the caller's default, as an absent one does.
    EXPECT_TRUE (StoredStateText::readFlagAttribute (element, "Damaged", true));
    EXPECT_FALSE (StoredStateText::readFlagAttribute (element, "Damaged", false));
    EXPECT_TRUE (StoredStateText::readFlagAttribute (element, "Absent", true));
}

TEST (StoredStateText, NumbersAreWholeDecimalTextsOrInfinities)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    // Accepted numbers include a leading "+", a missing digit on either side of the point, and
    // infinities; NaN and any text left over are refused.
    const Case cases[] = {
        { "-6", -6.0 },
        { " 0.25 ", 0.25 },
        { "1e3", 1000.0 },
        { "-1.5E-2", -0.015 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "inf", inf },
        { "-Infinity", -inf },
        { "1e308", 1e308 },
        { "+3", 3.0 },
        { "nan", std::nullopt },
        { "-nan", std::nullopt },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "5x", std::nullopt },
        { "1e", std::nullopt },
        { "1.2.3", std::nullopt },
        { "--1", std::nullopt },
        { "e5", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto read = StoredStateText::readNumber (c.text);
        // Stopping here when presence differs keeps *c.expected from being read when it is empty.
        ASSERT_EQ (read.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (read.has_value())
        {
            EXPECT_DOUBLE_EQ (*read, *c.expected) << '"' << c.text << '"';
        }
    }
}
} // namespace kolu::test::stored_state_text_test
