/*
 * Maps sample positions and millisecond ranges onto the indices and blocks of a history, and
 * copies one history's stored blocks into another. getSamplesPerValue is the base of every
 * conversion. When it returns 0, getIndexForPosition throws the misalignment error and
 * hasContentInSection reports no content. copyContent writes through writeValue, so an override
 * such as a sectorised history's keeps its caches up to date.
 */
#include "history/HistoryVector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kolu
{

namespace
{
// Float to unsigned without the undefined behaviour of converting a value out of range.
unsigned long long toUnsignedClamped (float value) noexcept
{
    // Converted to float this rounds up to 2^64, so any float that would not fit is caught by the
    // test below.
    constexpr auto largest = static_cast<float> (std::numeric_limits<unsigned long long>::max());
    // Written negated so that NaN also gives 0.
    if (!(value > 0.0f))
        return 0;
    if (value >= largest)
        return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long> (value);
}

[[noreturn]] void throwMisalignedPosition()
{
    throw std::runtime_error (
        "Sample position doesn't fall onto updateRateMs boundary, please use aligned sample position");
}
} // namespace

long long HistoryVector::getSamplesPerValue() const noexcept
{
    const auto samples = static_cast<float> (updateRateMs) * sampleRate / 1000.0f;
    // The negated test also refuses NaN, for example when sampleRate is still 0 or updateRateMs is
    // negative.
    if (!(samples >= 1.0f) || samples >= static_cast<float> (std::numeric_limits<int>::max()))
        return 0;
    return static_cast<long long> (samples);
}

unsigned long long HistoryVector::getIndexForPosition (unsigned long long position) const
{
    const auto samplesPerValue = getSamplesPerValue();
    if (samplesPerValue <= 0 || indexOffset < 0)
        throwMisalignedPosition();

    const auto n = static_cast<unsigned long long> (samplesPerValue);
    const auto remainder = position % n;
    const auto intervals = position / n;
    const auto offset = static_cast<unsigned long long> (indexOffset);
    // With samples per value 480 and indexOffset 1, position 960 gives remainder 0 and two
    // intervals, so index 0 + 1 * (2 - 1) = 1.
    if (remainder > offset)
        throwMisalignedPosition();

    // index = remainder + offset * (intervals - 1), worked out without ever going below zero or wrapping.
    unsigned long long index = 0;
    if (intervals == 0)
    {
        if (remainder < offset)
            throwMisalignedPosition(); // before the end of the first interval: there is no index for it
        index = remainder - offset;
    }
    else if (__builtin_mul_overflow (offset, intervals - 1, &index) ||
             __builtin_add_overflow (index, remainder, &index))
    {
        throw std::runtime_error ("maximum memory capacity reached");
    }

    checkIndex (index);
    return index;
}

unsigned long long HistoryVector::blockOfTime (unsigned long long timeMs,
                                               unsigned long long samplesPerValue) const noexcept
{
    // At 48000 Hz with 480 samples per value and block size 100, 1000 ms is 48000 samples, which
    // is 100 values and so block 1.
    const auto samples = toUnsignedClamped (static_cast<float> (timeMs) * sampleRate / 1000.0f);
    return samples / samplesPerValue / static_cast<unsigned long long> (blockSize);
}

bool HistoryVector::hasContentInSection (unsigned long long fromMs, unsigned long long toMs) const noexcept
{
    const auto samplesPerValue = getSamplesPerValue();
    if (samplesPerValue <= 0)
        return false;

    const auto n = static_cast<unsigned long long> (samplesPerValue);
    const auto firstBlock = blockOfTime (fromMs, n);
    auto lastBlock = blockOfTime (toMs, n);
    if (firstBlock > lastBlock)
        return false;

    // No block exists beyond the slots walked so far; this keeps a huge range from looping for nothing.
    const auto numSlots = getNumBlockSlots();
    if (numSlots == 0)
        return false;
    if (lastBlock > numSlots - 1)
        lastBlock = numSlots - 1;

    for (auto block = firstBlock; block <= lastBlock; ++block)
        if (hasBlock (block))
            return true;
    return false;
}

void HistoryVector::copyContent (const HistoryVector* source)
{
    if (source == nullptr)
        return;

    const auto sourceLastIndex = source->getLastIndex();
    // Checked before the loop, so a source this history cannot hold throws before any value is
    // written.
    checkIndex (sourceLastIndex);

    const auto sourceBlockSize = static_cast<unsigned long long> (source->blockSize);
    const auto numSlots = source->getNumBlockSlots();
    for (unsigned long long block = 0; block < numSlots; ++block)
    {
        if (!source->hasBlock (block))
            continue;
        const auto first = block * sourceBlockSize;
        // The last present block is cut at the source's last index, so its unwritten tail is not
        // copied.
        const auto last = std::min (first + sourceBlockSize - 1, sourceLastIndex);
        for (auto index = first; index <= last; ++index)
            writeValue (index, source->readValue (index));
    }
}

} // namespace kolu
