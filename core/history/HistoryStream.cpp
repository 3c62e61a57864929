#include "history/HistoryStream.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kolu
{

StoredHistory StoredHistory::readHeader (BoundedStreamReader& reader)
{
    StoredHistory stored;
    stored.valueCount = reader.readInt64();
    // Every slot costs at least its one-byte flag.
    stored.slotCount = reader.readCount64 (maxSlotCount, 1);
    stored.blockSize = reader.readInt64();

    // No history has a block size outside 1 to 2^31 - 1, so such a value (2^32 + a real size among them) cannot
    // match the history it is meant for.
    if (stored.blockSize < 1 || stored.blockSize > std::numeric_limits<int>::max())
        throw std::runtime_error (blockSizeMismatchMessage);
    BoundedStreamReader::require (stored.valueCount >= 1);
    // The value count can only reach into the slots the stream lists (both are below 2^31 here: no overflow).
    if (stored.slotCount > 0)
        BoundedStreamReader::require (stored.valueCount <= stored.slotCount * stored.blockSize);
    return stored;
}

void StoredHistory::readBlocks (BoundedStreamReader& reader)
{
    blocks.clear();
    for (std::int64_t slot = 0; slot < slotCount; ++slot)
    {
        if (!reader.readBool())
            continue;

        const auto first = slot * blockSize;
        const auto count = std::max<std::int64_t> (0, std::min (first + blockSize, valueCount) - first);
        reader.checkCount (count, blockSize, 4);

        Block block;
        block.slot = static_cast<std::uint64_t> (slot);
        block.values.resize (static_cast<std::size_t> (count));
        reader.readFloats (block.values.data(), count);
        blocks.push_back (std::move (block));
    }

    // The count is the last written index + 1, and that index's block was stored before the index was: a count
    // above 1 ends in a block the stream holds. One that ends elsewhere (2^31 over no block at all, say) claims
    // values the stream does not have.
    const auto lastSlot = static_cast<std::uint64_t> ((valueCount - 1) / blockSize);
    BoundedStreamReader::require (
        valueCount == 1 ||
        std::any_of (blocks.begin(), blocks.end(), [lastSlot] (const Block& b) { return b.slot == lastSlot; }));
}

StoredHistory StoredHistory::read (BoundedStreamReader& reader)
{
    auto stored = readHeader (reader);
    stored.readBlocks (reader);
    return stored;
}

void StoredHistory::checkBlockSize (const HistoryVector& history) const
{
    if (blockSize != static_cast<std::int64_t> (history.blockSize))
        throw std::runtime_error (blockSizeMismatchMessage);
}

void StoredHistory::writeInto (HistoryVector& history) const
{
    checkBlockSize (history);
    const auto size = static_cast<std::uint64_t> (blockSize);
    for (const auto& block : blocks)
        for (std::size_t i = 0; i < block.values.size(); ++i)
            history.writeValue (block.slot * size + i, block.values[i]);
}

void writeHistoryVectorToOutpuptStream (const HistoryVector* history, juce::OutputStream* out)
{
    // The last index first: its block and slot were published before it, so the slot count read next covers it.
    const auto valueCount = history->getLastIndex() + 1;
    const auto slotCount = history->getNumBlockSlots();
    const auto blockSize = static_cast<std::uint64_t> (history->blockSize);

    out->writeInt64 (static_cast<juce::int64> (valueCount));
    out->writeInt64 (static_cast<juce::int64> (slotCount));
    out->writeInt64 (static_cast<juce::int64> (blockSize));

    for (std::uint64_t slot = 0; slot < slotCount; ++slot)
    {
        const bool present = history->hasBlock (slot);
        out->writeBool (present);
        if (!present)
            continue;
        const auto first = slot * blockSize;
        const auto end = std::min<std::uint64_t> (first + blockSize, valueCount);
        for (auto index = first; index < end; ++index)
            out->writeFloat (history->readValue (index));
    }
}

void createHistoryVectorFromInputStream (HistoryVector* history, juce::InputStream* in)
{
    BoundedStreamReader reader (*in);
    auto stored = StoredHistory::readHeader (reader);
    stored.checkBlockSize (*history);
    stored.readBlocks (reader);
    stored.writeInto (*history);
}

} // namespace kolu
