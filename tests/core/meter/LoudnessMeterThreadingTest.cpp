/*
 * Runs a SingleThreadedLoudnessMeter over 20 s of a stereo tone on its own thread, recomputing
 * integrated loudness and range as it goes, while the main thread keeps reading everything a view
 * reads. The reader counts anomalies on each pass instead of asserting: spans out of order,
 * negative histogram counts, rings with more than one value, and states or results outside their
 * ranges. Two atomic flags order the threads: processing waits until the reader has started, and
 * the reader stops only after processing is done and at least two passes have run. The checks run
 * after join.
 */
#include "MeterSignals.h"
#include "meter/SingleThreadedLoudnessMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace loudness_meter_threading_test
{

using namespace kolu;

// The processing thread runs and drains the meter while a reader on another thread copies what the views
// copy: span lists, distributions and rings under their mutexes, the histories and the published results
// without a lock. Run under ThreadSanitizer: any unsynchronised access fails the run.

using namespace kolu::test;

namespace
{
constexpr double sampleRate = 48000.0;

// Half a second loud, half a second quiet, so that spans open and close all the time.
std::vector<float> alternatingTone (double seconds)
{
    // Each half-second block is 24000 samples.
    auto signal = makeSine (sampleRate, 997.0, 0.5, static_cast<std::size_t> (seconds * sampleRate));
    // Samples in odd half-second blocks are scaled by 0.01, which is 40 dB quieter than the even
    // blocks.
    for (std::size_t i = 0; i < signal.size(); ++i)
        if ((i / static_cast<std::size_t> (sampleRate / 2)) % 2 == 1)
            signal[i] *= 0.01f;
    return signal;
}

// Each span must have start no later than end, and must not start before the previous span ends.
// Sharing a single position with the previous span is allowed. An empty list passes.
bool sortedAndOrdered (const std::list<MarkedArea>& spans)
{
    const MarkedArea* previous = nullptr;
    for (const auto& span : spans)
    {
        if (span.start > span.end || (previous != nullptr && previous->end > span.start))
            return false;
        previous = &span;
    }
    return true;
}

// The copy is taken while holding the list's own mutex, as a view would take it.
std::list<MarkedArea> copyOf (MarkedAreaList& list)
{
    std::lock_guard lock (list.mutex);
    return list.areas;
}

// The whole ring is copied under its mutex, so every element is read while the lock is held.
std::size_t copiedSize (boost::circular_buffer<float>& ring, std::mutex& mutex)
{
    std::lock_guard lock (mutex);
    const boost::circular_buffer<float> copy (ring);
    return copy.size();
}
} // namespace

TEST (LoudnessMeterThreading, ReaderCopiesWhatTheProcessingThreadWrites)
{
    LimiterConfiguration limiter;
    limiter.IsEnabled = limiter.IsActive = true;
    MeterPreset preset;
    preset.MaxTruePeak = -8.0f;
    preset.ShortTermLoudnessLimit = -20.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -15.0f;
    warnings.MinMomentaryLoudness = -30.0f;
    warnings.MaxShortTermLoudness = -18.0f;
    warnings.MinRMS = -30.0f;
    warnings.MaxTruePeak = -10.0f;
    SingleThreadedLoudnessMeter meter (limiter, static_cast<float> (sampleRate), 512, ChannelConfiguration (Stereo),
                                       preset, warnings, 300);

    std::atomic<bool> readerStarted{ false };
    std::atomic<bool> processingDone{ false };
    std::thread processing (
        [&]
        {
            // Processing waits for the reader, so the 20 s run overlaps the reads instead of
            // finishing before them.
            while (!readerStarted.load())
                std::this_thread::yield();
            // The callback runs on the processing thread, so the published results change while
            // the reader is loading them.
            processInBlocks (meter, alternatingTone (20.0), 2, 512,
                             [&] (int)
                             {
                                 meter.updateIntegratedLoudness();
                                 meter.updateLoudnessRange();
                             });
            processingDone.store (true);
        });

    // These counters are touched only by the main thread, so they need no synchronisation.
    int passes = 0;
    int badSpans = 0;
    int badCounts = 0;
    int badRings = 0;
    int badStates = 0;
    std::size_t spansSeen = 0;
    readerStarted.store (true);
    // At least two passes always run. After that, reading goes on until the processing thread
    // reports it is done.
    while (!processingDone.load() || passes < 2)
    {
        ++passes;
        // The casts give the initializer list one element type, since each warning and error list
        // has its own type.
        for (MarkedAreaList* list :
             { static_cast<MarkedAreaList*> (&meter.momentaryWarnings),
               static_cast<MarkedAreaList*> (&meter.shortTermWarnings),
               static_cast<MarkedAreaList*> (&meter.truePeakWarnings),
               static_cast<MarkedAreaList*> (&meter.rmsWarnings), static_cast<MarkedAreaList*> (&meter.truePeakErrors),
               static_cast<MarkedAreaList*> (&meter.shortTermErrors) })
        {
            const auto spans = copyOf (*list);
            spansSeen += spans.size();
            badSpans += sortedAndOrdered (spans) ? 0 : 1;
        }
        badSpans += sortedAndOrdered (meter.getCombinedWarnings()) ? 0 : 1;
        badSpans += sortedAndOrdered (meter.getCombinedErrors()) ? 0 : 1;

        for (auto* distribution : { &meter.momentaryDistribution, &meter.shortTermDistribution })
            for (const auto& [key, count] : distribution->copyHistogram())
                badCounts += count < 0 ? 1 : 0;

        // The test expects no display ring to hold more than one value at any time.
        badRings += copiedSize (meter.momentaryDisplay, meter.momentaryDisplayMutex) > 1 ? 1 : 0;
        badRings += copiedSize (meter.shortTermDisplay, meter.shortTermDisplayMutex) > 1 ? 1 : 0;
        badRings += copiedSize (meter.truePeakDisplay, meter.truePeakDisplayMutex) > 1 ? 1 : 0;
        badRings += copiedSize (meter.rmsDisplay, meter.rmsDisplayMutex) > 1 ? 1 : 0;
        badRings += copiedSize (meter.gainReductionDisplay, meter.gainReductionDisplayMutex) > 1 ? 1 : 0;
        for (int channel = 0; channel < 2; ++channel)
        {
            // The per-channel rings of one kind are all guarded by a single shared mutex.
            badRings += copiedSize (meter.channelTruePeakDisplay[channel], meter.channelTruePeakMutex) > 1 ? 1 : 0;
            badRings += copiedSize (meter.channelRmsDisplay[channel], meter.channelRmsMutex) > 1 ? 1 : 0;
            badRings +=
                copiedSize (meter.channelGainReductionDisplay[channel], meter.channelGainReductionMutex) > 1 ? 1 : 0;
        }

        // The states must stay within 0 to 2. The results may be -inf but must never be NaN.
        for (auto* state : { &meter.integratedLoudnessState, &meter.loudnessRangeState })
            badStates += state->load() < 0 || state->load() > 2 ? 1 : 0;
        const float loudness = meter.integratedLoudness.load();
        badStates += std::isnan (loudness) || std::isnan (meter.loudnessRange.load()) ? 1 : 0;
        (void) meter.loudnessRangeStable.load();
        (void) meter.latencyWarmUpSamples.load();
        (void) meter.getCurrentPositionInMs();

        // The histories are read without a lock. Only the race detector judges these reads.
        for (auto* history : { &meter.momentaryHistory, &meter.shortTermHistory, &meter.truePeakHistory,
                               &meter.rmsHistory, &meter.gainReductionHistory })
        {
            (void) history->GetMaxValue();
            (void) history->readValue (history->getLastIndex());
        }
    }
    // The join makes sure the processing thread has finished before the counters are checked.
    processing.join();

    EXPECT_EQ (badSpans, 0);
    EXPECT_EQ (badCounts, 0);
    EXPECT_EQ (badRings, 0);
    EXPECT_EQ (badStates, 0);
    // If no span was ever seen, the reader never overlapped any span activity and the span checks
    // proved nothing.
    EXPECT_GT (spansSeen, 0u) << "the signal should open spans while the reader looks";
    EXPECT_GT (passes, 2);
}

} // namespace loudness_meter_threading_test
