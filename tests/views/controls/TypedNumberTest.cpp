/*
 * Checks parseTypedNumber against a table. The function reads a decimal number at the start of the
 * text, after any spaces and an optional sign, and ignores whatever follows, such as a unit or an
 * exponent without digits.
 */
#include "controls/TypedNumber.h"

#include <gtest/gtest.h>

namespace kolu::typed_number_test
{
namespace
{
TEST (TypedNumber, ReadsTheLeadingDecimalNumberAndNothingElse)
{
    struct Case
    {
        const char* text;
        std::optional<double> number;
    };
    // Text without digits, infinite or NaN words and overflow like 1e999 give no number. "0x10"
    // reads only its leading 0.
    const Case cases[] = {
        { "-23.5", -23.5 },
        { "  12.7", 12.7 },
        { "+4", 4.0 },
        { "5dB", 5.0 },
        { ".5", 0.5 },
        { "7.", 7.0 },
        { "1e3", 1000.0 },
        { "1e", 1.0 },
        { "-0", -0.0 },
        { "99999999999", 99999999999.0 },
        { "", std::nullopt },
        { "OFF", std::nullopt },
        { ".", std::nullopt },
        { "-", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "-infinity", std::nullopt },
        { "1e999", std::nullopt },
        { "0x10", 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseTypedNumber (c.text), c.number) << "'" << c.text << "'";
}
} // namespace
} // namespace kolu::typed_number_test
