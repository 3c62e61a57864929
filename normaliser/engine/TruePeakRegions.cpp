/*
 * Turns a true-peak history into flagged spans and works out where the gain search and the
 * normalising pass act on them. flagTruePeakAreas fills a new WarningAreas from the history's
 * values above a maximum. Lists of MarkedArea spans then feed buildRemeasureRegions,
 * windowMeetsSpan and PassLimiting. buildRemeasureRegions pads and merges the spans into regions,
 * and splitIntoTrialChunks cuts a region into pieces, each with a warm-up before it. PassLimiting
 * uses windowMeetsSpan to decide, block by block, whether a pass limits.
 */
#include "TruePeakRegions.h"

#include <algorithm>
#include <cmath>

namespace kolu
{

std::unique_ptr<WarningAreas> flagTruePeakAreas (const HistoryVector& truePeakHistory, float maximum)
{
    auto areas = std::make_unique<WarningAreas>();
    // Turns an interval index into a sample position: interval n starts at n × samplesPerValue.
    const auto samplesPerValue = static_cast<unsigned long long> (truePeakHistory.getSamplesPerValue());
    areas->maxValue = maximum;
    areas->updateIntervalSamples = static_cast<int> (samplesPerValue);

    // Index j holds the interval that ends at (j + indexOffset) values; a span starts where its interval starts.
    const auto firstIntervalOffset = static_cast<long long> (truePeakHistory.indexOffset) - 1;
    // The new areas' mutex is held for the whole fill, so every UpdateWarnings call below runs
    // under it.
    std::lock_guard lock (areas->mutex);
    const auto lastIndex = truePeakHistory.getLastIndex();
    for (unsigned long long j = 0; j <= lastIndex; ++j)
    {
        const auto value = truePeakHistory.readValue (j);
        // With indexOffset 0, slot 0 gives interval -1 and is skipped, and slot 1 gives interval
        // 0, starting at sample 0. With indexOffset 3, slot 0 gives interval 2, starting at 2 ×
        // samplesPerValue.
        const auto interval = static_cast<long long> (j) + firstIntervalOffset;
        // Slots still holding the default value were never written, so they flag nothing.
        if (value == truePeakHistory.defaultValue || interval < 0)
            continue;
        areas->UpdateWarnings (value, static_cast<unsigned long long> (interval) * samplesPerValue);
    }
    return areas;
}

std::vector<SampleRegion> buildRemeasureRegions (const std::list<MarkedArea>& spans, unsigned long long lead,
                                                 unsigned long long trail)
{
    std::vector<SampleRegion> regions;
    for (const auto& span : spans)
    {
        if (!span.isAbove)
            continue;
        // Clamped so that a span near the start cannot wrap the unsigned subtraction below zero.
        const auto start = span.start > lead ? span.start - lead : 0;
        const auto end = span.end + trail;
        // Spans [100,200) and [250,300) with lead 60 and trail 40 give [40,240) and then 190..340;
        // 190 < 240, so they merge into [40,340). Only the last region is compared, so the merge
        // relies on spans arriving in order of start.
        if (!regions.empty() && start < regions.back().end)
            regions.back().end = std::max (regions.back().end, end);
        else
            regions.push_back ({ start, end });
    }
    return regions;
}

std::vector<TrialChunk> splitIntoTrialChunks (const SampleRegion& region, unsigned long long warmUp,
                                              unsigned long long chunkLength, unsigned long long grid)
{
    std::vector<TrialChunk> chunks;
    // A chunkLength of 0 yields no chunks; without that test the loop would never advance.
    for (auto from = region.start; from < region.end && chunkLength > 0;)
    {
        const auto earliest = from > warmUp ? from - warmUp : 0;
        // From 10000 with warmUp 4096 and grid 1024: earliest is 5904, so feed is 5120.
        const auto feed = grid > 0 ? earliest / grid * grid : earliest;
        // Region [10000,25000) with chunkLength 8000 gives [10000,18000) and then [18000,25000),
        // where the last piece is cut at the region's end.
        const auto to = std::min (from + chunkLength, region.end);
        chunks.push_back ({ feed, from, to });
        from = to;
    }
    return chunks;
}

bool windowMeetsSpan (const std::list<MarkedArea>& spans, unsigned long long windowStart, unsigned long long windowEnd)
{
    return std::any_of (spans.begin(), spans.end(),
                        [&] (const MarkedArea& span)
                        { return span.isAbove && span.start < windowEnd && span.end >= windowStart; });
}

PassLimiting::PassLimiting (const std::list<MarkedArea>& flaggedSpans, unsigned long long length,
                            unsigned long long samplesPerSecond, unsigned long long blockLength)
    : spans (flaggedSpans), fileLength (length), oneSecond (samplesPerSecond), blockSize (blockLength)
{
}

unsigned long long PassLimiting::blockEndAfter (unsigned long long position) const
{
    // Past the file, the tail is cut into whole blocks counted from the position itself.
    if (position >= fileLength)
        return position + blockSize;
    // With blockSize 512 and fileLength 1300, position 1100 gives 1536, which is cut to 1300.
    return std::min ((position / blockSize + 1) * blockSize, fileLength);
}

bool PassLimiting::limitsAt (unsigned long long position) const
{
    // Every block of the tail limits.
    if (position >= fileLength)
        return true;
    const auto start = position / blockSize * blockSize;
    const auto end = blockEndAfter (position);
    const auto windowStart = end > oneSecond ? end - oneSecond : 0;
    // With oneSecond 48000 and blockSize 4096, position 50000 gives block [49152,53248) and window
    // [5248,105344), which is the block's end plus one block and a second. When end < oneSecond,
    // the start clamps to 0 and the window is the block length plus two seconds.
    const auto windowEnd = windowStart + (end - start) + 2 * oneSecond;
    return windowMeetsSpan (spans, windowStart, windowEnd);
}

} // namespace kolu
