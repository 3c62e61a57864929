#pragma once

#include "history/BlockVector.h"

namespace kolu
{

/** The history of one measure: one float per update interval, index i standing for the interval that ends at
    sample position (i + indexOffset) * samples per value.

    The owner constructs it with block size and default value and then sets updateRateMs, indexOffset and
    sampleRate before any other thread sees it. One thread writes; any thread reads without a lock. */
class HistoryVector : public BlockVector<float>
{
public:
    using BlockVector<float>::BlockVector;

    /** Samples per stored value: trunc (updateRateMs * sampleRate / 1000) in float arithmetic; 0 when that is not
        a positive number of samples. [any thread] */
    long long getSamplesPerValue() const noexcept;

    /** The index that holds the value of the interval ending at this sample position. std::runtime_error
        "Sample position doesn't fall onto updateRateMs boundary, please use aligned sample position" when the
        position lies more than indexOffset samples past an interval boundary or before the first interval,
        and the capacity error when the index is beyond what the history can hold. [any thread] */
    unsigned long long getIndexForPosition (unsigned long long position) const;

    /** True when a block lying between the two times holds stored values. [any thread] */
    bool hasContentInSection (unsigned long long fromMs, unsigned long long toMs) const noexcept;

    /** Writes every stored value of the source at the same index through writeValue, so that the maxima of a
        sectorised history stay right. Refuses, before writing anything, a source this history cannot hold.
        [writer thread of this history] */
    void copyContent (const HistoryVector* source);

    int updateRateMs = 0;
    int indexOffset = 1;
    float sampleRate = 0.0f;

private:
    unsigned long long blockOfTime (unsigned long long timeMs, unsigned long long samplesPerValue) const noexcept;
};

} // namespace kolu
