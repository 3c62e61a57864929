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

} // namespace kolu
