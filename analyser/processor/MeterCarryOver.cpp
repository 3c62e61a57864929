/*
 * Moves a meter's measured state into its replacement while the destination's workers are held.
 * Histories are copied as they are. Warning and error spans are copied under the source lock and
 * rescaled to the new rate outside it. Each distribution is copied together with its gate sums
 * under both meters' locks. Loudness range and integrated loudness are then recomputed from the
 * copied state, so the destination reports them without waiting for a worker cycle.
 */
#include "MeterCarryOver.h"

#include <cmath>

namespace kolu
{

namespace
{
unsigned long long scaled (unsigned long long position, double scale)
{
    // Rounds to the nearest sample. Position 44100 scaled by 48000/44100 gives 48000, and a scale
    // of 1 leaves every position unchanged.
    return static_cast<unsigned long long> (std::llround (static_cast<double> (position) * scale));
}

void copySpans (MarkedAreaList& source, MarkedAreaList& destination, double scale)
{
    // The list is copied under the source lock only. Scaling then runs with no mutex held, and the
    // source and destination locks are never held together.
    std::list<MarkedArea> spans;
    {
        std::lock_guard lock (source.mutex);
        spans = source.areas;
    }
    for (auto& span : spans)
    {
        span.start = scaled (span.start, scale);
        span.end = scaled (span.end, scale);
    }
    std::lock_guard lock (destination.mutex);
    destination.replaceAreas (std::move (spans));
}

void copyDistribution (LoudnessDistribution& source, GatedPowerSums& sourceGate, LoudnessDistribution& destination,
                       GatedPowerSums& destinationGate)
{
    // scoped_lock takes both mutexes without risk of deadlock. The gate sums are copied inside the
    // same lock so they stay matched with the histogram they were counted from.
    std::scoped_lock lock (source.mutex, destination.mutex);
    destination.histogram = source.histogram;
    destinationGate.powerSum = sourceGate.powerSum;
    destinationGate.count = sourceGate.count;
}
} // namespace

void carryOverMeterContent (MultiThreadedLoudnessMeter& source, MultiThreadedLoudnessMeter& destination,
                            double positionScale)
{
    destination.holdWorkersWhile (
        [&]
        {
            destination.accumulatedPowerHistory.copyContent (&source.accumulatedPowerHistory);
            destination.shortTermHistory.copyContent (&source.shortTermHistory);
            destination.momentaryHistory.copyContent (&source.momentaryHistory);
            destination.truePeakHistory.copyContent (&source.truePeakHistory);
            destination.rmsHistory.copyContent (&source.rmsHistory);
            destination.gainReductionHistory.copyContent (&source.gainReductionHistory);

            copySpans (source.shortTermWarnings, destination.shortTermWarnings, positionScale);
            copySpans (source.momentaryWarnings, destination.momentaryWarnings, positionScale);
            copySpans (source.truePeakWarnings, destination.truePeakWarnings, positionScale);
            copySpans (source.rmsWarnings, destination.rmsWarnings, positionScale);
            copySpans (source.truePeakErrors, destination.truePeakErrors, positionScale);
            copySpans (source.shortTermErrors, destination.shortTermErrors, positionScale);

            copyDistribution (source.momentaryDistribution, source.integratedGate, destination.momentaryDistribution,
                              destination.integratedGate);
            copyDistribution (source.shortTermDistribution, source.loudnessRangeGate, destination.shortTermDistribution,
                              destination.loudnessRangeGate);

            // Which value each slot counted goes along: a slot played again takes back its old value instead of
            // counting twice.
            destination.copyRecordedValues (source);

            // Loaded atomically from the source, so the range computation below starts from the
            // copied count.
            destination.shortTermValueCount = source.shortTermValueCount.load();
            // Both results are recomputed here because the held workers would otherwise refresh
            // them only after their update interval.
            destination.updateLoudnessRange();
            destination.updateIntegratedLoudness();
        });
}

} // namespace kolu
