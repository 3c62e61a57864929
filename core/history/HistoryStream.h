#pragma once

#include "history/BoundedStreamReader.h"
#include "history/HistoryVector.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kolu
{

/** One history as stored in a session, parsed and checked but not yet applied to a history: loading a session
    parses everything first and changes nothing until the whole stream is known to be sound.

    The stored form: int64 value count (last index + 1; 1 for a history never written), int64 block slot count,
    int64 block size, then per slot a bool "holds a block" and, when it does, the floats of its indices below the
    value count. */
struct StoredHistory
{
    struct Block
    {
        std::uint64_t slot = 0;
        std::vector<float> values; // from index slot * blockSize on
    };

    std::int64_t valueCount = 1;
    std::int64_t slotCount = 0;
    std::int64_t blockSize = 1;
    std::vector<Block> blocks; // present blocks in slot order

    /** The most block slots a history can have: 1025 pages of 256. */
    static constexpr std::int64_t maxSlotCount =
        static_cast<std::int64_t> ((BlockVector<float>::maxPages + 1) * BlockVector<float>::blocksPerPage);

    /** Reads the three counts and checks them against each other, the bytes left and the caps. A block size no
        history can have (below 1 or above 2^31 - 1) is a block-size mismatch. [any thread] */
    static StoredHistory readHeader (BoundedStreamReader& reader);

    /** Reads the block records after readHeader, and refuses a value count above 1 whose last index lies in no
        stored block. [any thread] */
    void readBlocks (BoundedStreamReader& reader);

    /** Header and blocks. [any thread] */
    static StoredHistory read (BoundedStreamReader& reader);

    /** std::runtime_error blockSizeMismatchMessage, before anything is stored, unless the stored block size equals
        the history's (all 64 bits). [any thread] */
    void checkBlockSize (const HistoryVector& history) const;

    /** Stores every value through the history's writeValue at its index, so sector maxima and the last index
        follow. Checks the block size first. [writer thread of the history] */
    void writeInto (HistoryVector& history) const;

    static constexpr const char* blockSizeMismatchMessage =
        "Could not load history: history blocksize in session file doesn't match history blocksize in meter.";
};

/** Appends the stored form of a history at the stream's position. The history may still be growing on its
    writer's thread: the value count is taken first, so every block it covers is written. Write failures of the
    stream are the stream's to report. [any thread] */
void writeHistoryVectorToOutpuptStream (const HistoryVector* history, juce::OutputStream* out);

/** Reads one stored history from the stream's position into an existing history: the block size must match
    (checked before any block is read), damaged counts and short data are refused with
    BoundedStreamReader::damagedStreamMessage, and nothing is stored unless the whole record is sound.
    [writer thread of the history] */
void createHistoryVectorFromInputStream (HistoryVector* history, juce::InputStream* in);

} // namespace kolu
