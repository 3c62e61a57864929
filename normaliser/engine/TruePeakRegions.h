#pragma once

#include "areas/MarkedArea.h"
#include "areas/WarningAreas.h"
#include "history/HistoryVector.h"

#include <list>
#include <memory>
#include <vector>

namespace kolu
{

/** A span of input sample positions, end exclusive. */
struct SampleRegion
{
    unsigned long long start = 0;
    unsigned long long end = 0;

    bool operator== (const SampleRegion&) const = default;
};

/** The places where a true-peak history exceeds `maximum`: one span per run of 20 ms values above it, each
    starting at the beginning of its first interval, with isAbove set. Slots never written are skipped.
    [any thread that may read the history] */
std::unique_ptr<WarningAreas> flagTruePeakAreas (const HistoryVector& truePeakHistory, float maximum);

/** The regions the gain search re-measures around flagged spans (in list order): from `lead` samples before a
    span's start (not before 0) to `trail` samples after its end; spans whose regions would meet or overlap
    share one region. [any thread] */
std::vector<SampleRegion> buildRemeasureRegions (const std::list<MarkedArea>& spans, unsigned long long lead,
                                                 unsigned long long trail);

/** A piece of a re-measured region for one trial meter: fed from `feedStart`, it replaces the analysed momentary
    values whose windows end in [replaceFrom, replaceTo). */
struct TrialChunk
{
    unsigned long long feedStart = 0;
    unsigned long long replaceFrom = 0;
    unsigned long long replaceTo = 0;

    bool operator== (const TrialChunk&) const = default;
};

/** Cuts a region into pieces of at most `chunkLength` replaced samples that trial meters can measure side by
    side. Every piece is fed from `warmUp` samples before what it replaces (from 0 at the start of the file), so
    that its limiter, its loudness windows and its speech detector have settled on the same audio by then; feed
    starts are rounded down to `grid` samples. [any thread] */
std::vector<TrialChunk> splitIntoTrialChunks (const SampleRegion& region, unsigned long long warmUp,
                                              unsigned long long chunkLength, unsigned long long grid);

/** True when one of the above-spans meets the window [windowStart, windowEnd). [any thread] */
bool windowMeetsSpan (const std::list<MarkedArea>& spans, unsigned long long windowStart, unsigned long long windowEnd);

/** Where a normalising pass limits. The pass reads the file in blocks of `blockSize` samples from its start, then
    the meter's tail of silence; it limits a block of the file when a flagged span meets the stretch from one second
    before the block's end to one block and a second after it, and every block of the tail. Elsewhere the output is
    the source raised by the gain. The final pass and the gain search's trial meters both follow it, so that the
    search measures the audio the final pass will write. [any thread] */
class PassLimiting
{
public:
    PassLimiting (const std::list<MarkedArea>& flaggedSpans, unsigned long long fileLength,
                  unsigned long long samplesPerSecond, unsigned long long blockSize);

    /** Whether the pass limits the block that holds `position`. */
    bool limitsAt (unsigned long long position) const;

    /** Where the pass's block that holds `position` ends: the next multiple of the block size within the file, the
        file's end, or one block on in the tail. */
    unsigned long long blockEndAfter (unsigned long long position) const;

private:
    const std::list<MarkedArea>& spans;
    unsigned long long fileLength;
    unsigned long long oneSecond;
    unsigned long long blockSize;
};

} // namespace kolu
