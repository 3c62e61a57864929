#pragma once

#include <map>
#include <mutex>

namespace kolu
{

/** A histogram of loudness values in 0.1 LU bins. Integrated loudness and loudness range are
    statistics over a whole recording, yet they must be ready at any moment while values still
    arrive or get rewritten, so the meter keeps one histogram per statistic and the gates compute
    their results from it on demand.

    Only one thread records (the thread that drains the meter's queues); it writes under `mutex`.
    The gates read the histogram on that same thread without the lock. Any other thread that copies
    or stores the histogram (or the gate sums that go with it) holds `mutex`. */
class LoudnessDistribution
{
public:
    /** Bins per loudness unit: each bin spans 0.1 LU. */
    static constexpr float binsPerLoudnessUnit = 10.0f;

    /** The offset of BS.1770 between 10 log10 of the weighted mean-square power and the loudness. */
    static constexpr double loudnessOffset = -0.691;

    /** The bin of a loudness: the integer nearest to 10 × loudness (halves away from zero), computed in
        float. Only meaningful for recordable values. [any thread] */
    static int getBinKey (float loudness);

    /** The loudness a bin stands for: its key × 0.1. [any thread] */
    static double getBinLoudness (int key);

    /** The weighted mean-square power of a loudness, 10^((loudness + 0.691) / 10). [any thread] */
    static double getPower (double loudness);

    /** The loudness of a weighted mean-square power, 10 log10 (power) − 0.691. [any thread] */
    static double getLoudness (double power);

    /** True for the values a histogram and a gate sum may take: finite values whose power a float can
        hold as a normal number (about −380.6 to +385.3). Silence (−infinity), NaN and +infinity from a
        damaged file, and absurd finite values whose power would overflow, are never recorded, so no
        sum can turn non-finite and every bin key fits an int. [any thread] */
    static bool isRecordable (float loudness);

    /** Counts one value in its bin; a value that is not recordable is skipped. The caller holds
        `mutex`. [recording thread] */
    void addValue (float loudness);

    /** Removes one value from its bin; a value that is not recordable is skipped. A bin that never held
        the value goes negative, which the loudness-range gate reports as an error rather than hiding a
        caller's mistake. The caller holds `mutex`. [recording thread] */
    void removeValue (float loudness);

    /** A copy of the histogram taken under `mutex`. [any thread] */
    std::map<int, int> copyHistogram();

    /** Guards `histogram` and, by convention, the sums of the gate that goes with this distribution. */
    std::mutex mutex;

    /** Bin key to number of values; a bin stays when its count drops back to 0. */
    std::map<int, int> histogram;
};

} // namespace kolu
