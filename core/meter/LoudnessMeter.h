#pragma once

#include "areas/MarkedAreas.h"
#include "areas/WarningAreas.h"
#include "gating/IntegratedLoudnessGate.h"
#include "gating/LoudnessDistribution.h"
#include "gating/LoudnessRangeGate.h"
#include "history/BlockVector.h"
#include "history/SectorisedHistoryVector.h"
#include "meter/MeteringCore.h"
#include "presets/MeterPreset.h"

#include <boost/circular_buffer.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <vector>

namespace kolu
{

/** The meter every part of the suite holds: a MeteringCore that also keeps what its results mean
    for the user. It turns the core's queued values into the five histories, the warning and
    error spans, the distributions behind integrated loudness and loudness range, and small rings
    of the newest values for level meters, and publishes integrated loudness, loudness range and
    their compliance states as atomics.

    It never drains its own queues: a subclass decides on which thread that happens and calls the
    add operations, drainAccumulatedPowerHistory and the two result updates from there. That thread is the only writer
   of everything below; span lists, distributions and rings are written under their own mutexes, which readers take too
   (a warning list before the error list of the same measure). The histories have no lock: they are built for one writer
   and readers on any thread. */
class LoudnessMeter : public MeteringCore
{
public:
    /** std::runtime_error "Invalid FilterType parameter" for a filter type other than 0 or 1,
        "displayUpdateRateMs cannot be less than one millisecond" for 0, and the core's own
        errors. A preset whose gating type is out of range is refused too. A dialogue-gated preset
        needs the owner's speech detector in dialogueDetector. [message thread] */
    LoudnessMeter (LimiterConfiguration limiterConfiguration, float sampleRate, int maxBlockSize,
                   ChannelConfiguration channelConfiguration, MeterPreset preset, WarningSettings warningSettings,
                   unsigned short displayUpdateRateMs, unsigned long long startPosition, int shortTermValueCount,
                   int rmsWindowLengthMs, int historyBlockSeconds, int historySectorSeconds, int queueSeconds,
                   DialogueDetectorCalls dialogueDetector = {});

    ~LoudnessMeter() override;

    // Recording, one value at a time, by the draining thread. Each checks the position against
    // its history's interval (std::runtime_error for an unaligned one) before it changes anything.
    void addMomemtaryLoudnessHistoryValue (HistoryValue historyValue);
    void addShortTermLoudnessHistoryValue (HistoryValue historyValue);
    void addTruePeakHistoryValue (HistoryValue historyValue);
    void addRmsHistoryValue (HistoryValue historyValue);
    void addGainReductionHistoryValue (HistoryValue historyValue);

    /** Takes over, slot by slot, what another meter's momentary and short-term values contributed to its
        distributions, so that a slot rewritten later takes back exactly that. Slots are indexed by time, so meters
        at different sample rates share them. Call with the source quiescent and this meter's recording held off.
        [this meter's draining thread] */
    void copyRecordedValues (const LoudnessMeter& source);

    /** For a meter whose histories and distributions were filled from storage, which does not keep which values
        were counted: marks each stored momentary and short-term value as counted, in slot order, while its bin in
        the distribution has counts left to claim; the rest stay uncounted. A slot rewritten later then takes back
        what it stands for instead of being counted twice. [this meter's draining thread] */
    void reclaimRecordedValues();

    /** What the momentary slot `index` contributes to the integrated loudness: its value where its window was
        complete, minus infinity where it was not (the first windows of a measurement) or where nothing was written.
        Read it only while no thread records. [draining thread, or any thread once the meter is quiescent] */
    float getMomentaryContribution (unsigned long long index) const;

    /** The integrated loudness a gate gives over a distribution, as this meter reports it: minus infinity where
        no value passes the gates. [any thread that owns both] */
    static float gatedIntegratedLoudness (const IntegratedLoudnessGate& gate, const LoudnessDistribution& distribution);

    /** Recomputes integrated loudness and its compliance state: minus infinity and state 2 while no
        value passes the gates (or the result is not a finite number). [draining thread] */
    void updateIntegratedLoudness();
    /** Recomputes loudness range and its compliance state: minus infinity and state 2 while no
        short-term value lies above the absolute gate, which is no range rather than a range of 0 LU.
        std::runtime_error "Negative count found in loudness distribution" from the gate. [draining thread] */
    void updateLoudnessRange();

    /** The union of the momentary, short-term, true-peak and RMS warning spans. [any thread] */
    std::list<MarkedArea> getCombinedWarnings();
    /** The union of the true-peak and short-term error spans. [any thread] */
    std::list<MarkedArea> getCombinedErrors();

    /** Merge one span list into a sorted result list. The caller holds the source's mutex. */
    static void mergeWarningsToMarkedArea (const WarningAreas& source, std::list<MarkedArea>& result);
    static void mergeMarkedAreas (MarkedAreas& source, std::list<MarkedArea>& result);

    const int resultsUpdateIntervalMs = 500;

    std::atomic<float> integratedLoudness;
    std::atomic<float> loudnessRange;
    std::atomic<bool> loudnessRangeStable{ false };
    std::atomic<int> integratedLoudnessState{ 2 }; // 0 above, 1 within, 2 below or no value
    std::atomic<int> loudnessRangeState{ 2 };      // 0 above, 1 within, 2 below or no value

    SectorisedHistoryVector shortTermHistory;
    SectorisedHistoryVector momentaryHistory;
    SectorisedHistoryVector truePeakHistory;
    SectorisedHistoryVector rmsHistory;
    SectorisedHistoryVector gainReductionHistory;

    WarningAreas shortTermWarnings;
    WarningAreas momentaryWarnings;
    WarningAreas truePeakWarnings;
    WarningAreas rmsWarnings;
    MarkedAreas truePeakErrors;
    MarkedAreas shortTermErrors;

    LoudnessDistribution momentaryDistribution;
    LoudnessDistribution shortTermDistribution;

    const MeterPreset preset;
    const WarningSettings warningSettings;

    std::vector<boost::circular_buffer<float>> channelTruePeakDisplay;
    std::vector<boost::circular_buffer<float>> channelRmsDisplay;
    std::vector<boost::circular_buffer<float>> channelGainReductionDisplay;
    boost::circular_buffer<float> truePeakDisplay;
    boost::circular_buffer<float> gainReductionDisplay;
    boost::circular_buffer<float> rmsDisplay;
    boost::circular_buffer<float> momentaryDisplay;
    boost::circular_buffer<float> shortTermDisplay;

    std::mutex rmsDisplayMutex, truePeakDisplayMutex, gainReductionDisplayMutex, momentaryDisplayMutex,
        shortTermDisplayMutex;
    std::mutex channelTruePeakMutex, channelRmsMutex, channelGainReductionMutex;

    const float maxLoudnessRange, minLoudnessRange;
    const float upperIntegratedLimit, lowerIntegratedLimit, truePeakLimit, shortTermLimit;

    // Short-term values recorded so far (loudness range is stable after 60 s of them). Atomic: a session
    // writer on another thread reads it while the draining thread counts.
    std::atomic<int> shortTermValueCount;

    IntegratedLoudnessGate integratedGate;
    LoudnessRangeGate loudnessRangeGate;

private:
    // Per momentary and short-term slot, the value that slot contributes to its distribution and gate
    // sums: the value itself when its window was complete, else minus infinity (which the gates never
    // record). Rewriting a slot takes back exactly what it contributed, whatever it held before.
    BlockVector<float> momentaryRecordedValues;
    BlockVector<float> shortTermRecordedValues;
};

} // namespace kolu
