#pragma once

#include "history/HistoryVector.h"
#include "history/MaxValue.h"

#include <atomic>
#include <limits>

namespace kolu
{

/** A history that also knows its largest value cheaply: it caches the maximum of every sector, of every block
    and of the whole history. Plus infinity marks an empty slot and is never a maximum.

    The writing thread keeps every cache entry exact. When a write overwrites the value that set a maximum, the
    entries above it are first marked stale and then recomputed by the writer before writeValue returns, so a
    reader on another thread never relies on an entry that is too low, and never writes a cache itself.
    Values that are not numbers are stored but never count as a maximum. */
class SectorisedHistoryVector : public HistoryVector
{
public:
    /** std::runtime_error "blockSize needs to be a multiple of sectorSize!" when sectorSize does not divide
        blockSize; sizes below 1 are refused too. [any thread] */
    SectorisedHistoryVector (int blockSize, int sectorSize, int updateRateMs, float sampleRate);

    /** Stores the value and keeps the maxima exact; refuses an index beyond the last page before changing
        anything. [writer thread] */
    void writeValue (unsigned long long index, float value) override;

    /** The largest stored value that is not plus infinity; plus infinity while none was stored, minus infinity
        once every stored value has been overwritten with plus infinity. Constant time unless it meets the
        writer in the middle of recomputing, when it works the answer out without touching the caches.
        [any thread] */
    float GetMaxValue() const noexcept;

    /** The cached maximum of one sector (for inspection and tests). [any thread] */
    MaxValue getSectorMaximum (unsigned long long sectorNumber) const noexcept
    {
        return sectorMaxima.readValue (sectorNumber);
    }

    /** The cached maximum of one block. [any thread] */
    MaxValue getBlockMaximum (unsigned long long blockNumber) const noexcept
    {
        return blockMaxima.readValue (blockNumber);
    }

    /** The sector number that holds this index. [any thread] */
    unsigned long long getSectorNumber (unsigned long long index) const noexcept;

    const int sectorSize;
    const float emptyValue = std::numeric_limits<float>::infinity();

private:
    int sectorsPerBlock() const noexcept { return blockSize / sectorSize; }
    bool countsAsValue (float value) const noexcept;
    float largestOf (float a, float b) const noexcept;
    float scanSector (unsigned long long sectorNumber) const noexcept;
    float blockFromSectors (unsigned long long blockNumber) const noexcept;
    float maximumFromBlocks() const noexcept;
    void raiseMaxima (unsigned long long blockNumber, unsigned long long sectorNumber, float value) noexcept;
    void recomputeAfterOverwrite (unsigned long long blockNumber, unsigned long long sectorNumber,
                                  float oldSectorValue) noexcept;

    BlockVector<MaxValue> sectorMaxima;
    BlockVector<MaxValue> blockMaxima;
    std::atomic<unsigned long long> numBlockMaxima{ 0 }; // one entry per block number up to the highest touched
    std::atomic<MaxValue> maximum{ MaxValue{} };

    static_assert (std::atomic<MaxValue>::is_always_lock_free, "the overall maximum must be a lock-free atomic");
};

} // namespace kolu
