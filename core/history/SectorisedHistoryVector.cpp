#include "history/SectorisedHistoryVector.h"

#include <cmath>
#include <stdexcept>

namespace kolu
{

namespace
{
int checkedSectorsPerBlock (int blockSize, int sectorSize)
{
    if (sectorSize < 1)
        throw std::invalid_argument ("sectorSize must be at least 1");
    if (blockSize < sectorSize || blockSize % sectorSize != 0)
        throw std::runtime_error ("blockSize needs to be a multiple of sectorSize!");
    return blockSize / sectorSize;
}
} // namespace

SectorisedHistoryVector::SectorisedHistoryVector (int blockSizeToUse, int sectorSizeToUse, int updateRateMsToUse,
                                                  float sampleRateToUse)
    : HistoryVector (blockSizeToUse, std::numeric_limits<float>::infinity()), sectorSize (sectorSizeToUse),
      sectorMaxima (checkedSectorsPerBlock (blockSizeToUse, sectorSizeToUse), MaxValue{}),
      blockMaxima (static_cast<int> (blocksPerPage), MaxValue{})
{
    updateRateMs = updateRateMsToUse;
    indexOffset = 1;
    sampleRate = sampleRateToUse;
}

unsigned long long SectorisedHistoryVector::getSectorNumber (unsigned long long index) const noexcept
{
    const auto size = static_cast<unsigned long long> (blockSize);
    return static_cast<unsigned long long> (sectorsPerBlock()) * (index / size) +
           (index % size) / static_cast<unsigned long long> (sectorSize);
}

bool SectorisedHistoryVector::countsAsValue (float value) const noexcept
{
    return value != emptyValue && !std::isnan (value);
}

// Largest of two cache values where emptyValue means "nothing here" rather than plus infinity.
float SectorisedHistoryVector::largestOf (float a, float b) const noexcept
{
    if (a == emptyValue)
        return b;
    if (b == emptyValue)
        return a;
    return b > a ? b : a;
}

void SectorisedHistoryVector::writeValue (unsigned long long index, float value)
{
    // Everything that can throw happens before the first change: a refused index or a failed allocation
    // leaves the values and every cache as they were.
    const auto blockNumber = index / static_cast<unsigned long long> (blockSize);
    const auto sectorNumber = getSectorNumber (index);
    checkIndex (index);
    prepareIndex (index);
    sectorMaxima.prepareIndex (sectorNumber);
    blockMaxima.prepareIndex (blockNumber);

    const auto overwritten = readValue (index);
    HistoryVector::writeValue (index, value);
    if (numBlockMaxima.load (std::memory_order_relaxed) <= blockNumber)
        numBlockMaxima.store (blockNumber + 1, std::memory_order_release);

    const auto sector = sectorMaxima.readValue (sectorNumber);
    if (countsAsValue (value) && (sector.value == emptyValue || value > sector.value))
    {
        // Larger than every other value of the sector (its entry is exact or an upper bound): exact again.
        raiseMaxima (blockNumber, sectorNumber, value);
    }
    else if (sector.value != emptyValue && overwritten == sector.value)
    {
        // The overwritten value may have been the sector's maximum. Mark the chain stale, so that a reader
        // meanwhile works the answer out for itself, then make it exact again.
        sectorMaxima.writeValue (sectorNumber, { sector.value, true });
        blockMaxima.writeValue (blockNumber, { blockMaxima.readValue (blockNumber).value, true });
        maximum.store ({ maximum.load (std::memory_order_relaxed).value, true }, std::memory_order_relaxed);
        recomputeAfterOverwrite (blockNumber, sectorNumber, sector.value);
    }
}

void SectorisedHistoryVector::raiseMaxima (unsigned long long blockNumber, unsigned long long sectorNumber,
                                           float value) noexcept
{
    sectorMaxima.writeValue (sectorNumber, { value, false });

    const auto block = blockMaxima.readValue (blockNumber);
    if (block.value == emptyValue || value > block.value)
        blockMaxima.writeValue (blockNumber, { value, block.isStale });

    const auto overall = maximum.load (std::memory_order_relaxed);
    if (overall.value == emptyValue || value > overall.value)
        maximum.store ({ value, overall.isStale }, std::memory_order_relaxed);
}

void SectorisedHistoryVector::recomputeAfterOverwrite (unsigned long long blockNumber, unsigned long long sectorNumber,
                                                       float oldSectorValue) noexcept
{
    sectorMaxima.writeValue (sectorNumber, { scanSector (sectorNumber), false });

    // The sector can only have gone down; the block and the whole history go down only when it held their maximum.
    const auto oldBlockValue = blockMaxima.readValue (blockNumber).value;
    const auto newBlockValue = oldSectorValue == oldBlockValue ? blockFromSectors (blockNumber) : oldBlockValue;
    blockMaxima.writeValue (blockNumber, { newBlockValue, false });

    const auto oldMaximum = maximum.load (std::memory_order_relaxed).value;
    const auto newMaximum =
        oldBlockValue == oldMaximum && newBlockValue != oldBlockValue ? maximumFromBlocks() : oldMaximum;
    maximum.store ({ newMaximum, false }, std::memory_order_relaxed);
}

float SectorisedHistoryVector::scanSector (unsigned long long sectorNumber) const noexcept
{
    const auto perBlock = static_cast<unsigned long long> (sectorsPerBlock());
    const auto first = (sectorNumber / perBlock) * static_cast<unsigned long long> (blockSize) +
                       (sectorNumber % perBlock) * static_cast<unsigned long long> (sectorSize);
    const auto last = std::min (first + static_cast<unsigned long long> (sectorSize) - 1, getLastIndex());

    // A sector whose every value was overwritten with "no value" reports minus infinity, not empty: it did
    // hold values once.
    auto largest = -std::numeric_limits<float>::infinity();
    for (auto index = first; index <= last; ++index)
    {
        const auto value = readValue (index);
        if (countsAsValue (value) && value > largest)
            largest = value;
    }
    return largest;
}

float SectorisedHistoryVector::blockFromSectors (unsigned long long blockNumber) const noexcept
{
    const auto perBlock = static_cast<unsigned long long> (sectorsPerBlock());
    auto largest = emptyValue;
    for (auto sectorNumber = blockNumber * perBlock; sectorNumber < (blockNumber + 1) * perBlock; ++sectorNumber)
    {
        const auto sector = sectorMaxima.readValue (sectorNumber);
        largest = largestOf (largest, sector.isStale ? scanSector (sectorNumber) : sector.value);
    }
    return largest;
}

float SectorisedHistoryVector::maximumFromBlocks() const noexcept
{
    auto largest = emptyValue;
    const auto numBlocks = numBlockMaxima.load (std::memory_order_acquire);
    for (unsigned long long blockNumber = 0; blockNumber < numBlocks; ++blockNumber)
    {
        const auto block = blockMaxima.readValue (blockNumber);
        largest = largestOf (largest, block.isStale ? blockFromSectors (blockNumber) : block.value);
    }
    return largest;
}

float SectorisedHistoryVector::GetMaxValue() const noexcept
{
    const auto overall = maximum.load (std::memory_order_relaxed);
    return overall.isStale ? maximumFromBlocks() : overall.value;
}

} // namespace kolu
