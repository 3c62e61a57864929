/*
 * Parses the typed start offset and stores it in the processor.
 */
#include "editor/StartOffset.h"

#include <limits>

namespace kolu
{

std::uint64_t startOffsetFromText (const juce::String& text) noexcept
{
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t offset = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<std::uint64_t> (c - '0');
        // The bound is checked before multiplying so the value never wraps. For example, "1234"
        // builds 1, 12, 123, 1234, and too many digits saturate at the largest value.
        if (offset > (largest - digit) / 10)
            return largest;
        offset = offset * 10 + digit;
    }
    return offset;
}

std::uint64_t applyStartOffset (KoluLoudnessSuiteAudioProcessor& processor, const juce::String& text)
{
    const auto offset = startOffsetFromText (text);
    processor.audioSuiteStartPosition.store (offset);
    return offset;
}

} // namespace kolu
