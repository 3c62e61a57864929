/*
 * Measures loudness on top of MeteringCore, after checking the preset fields that choose the
 * filter and the gate. The histories are sized from each update interval and a number of seconds,
 * and the display rings from the display period. Each add…HistoryValue call writes the value at
 * the history index for its position and pushes it onto a display ring under that ring's mutex. It
 * then updates warnings and errors under their own mutexes. Momentary and short-term values also
 * keep a recorded contribution per slot, so that a rewritten slot swaps its old contribution for
 * the new one in the distribution. updateIntegratedLoudness and updateLoudnessRange read these
 * distributions back.
 */
#include "meter/LoudnessMeter.h"

#include "areas/SpanMerge.h"
#include "weighting/KWeightingFilter.h"
#include "weighting/LeqMFilter.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace kolu
{

namespace
{
using readings::minusInfinity;

// The preset fields that choose how the meter measures are checked before the core is built, so that
// a damaged preset costs nothing and never measures with a rule it does not name.
std::unique_ptr<LoudnessFilter> makeWeightingFilter (const MeterPreset& preset,
                                                     const ChannelConfiguration& channelConfiguration, float sampleRate)
{
    // This runs inside MeteringCore's initializer, so a bad field throws before any part of the
    // meter is built.
    if (preset.FilterType != kWeighting && preset.FilterType != leqM)
        throw std::runtime_error ("Invalid FilterType parameter");
    // This relies on the gating types being numbered from relativeGate8 to allGatingDisabled. Any
    // value outside that span is rejected.
    if (preset.IntegratedGatingType < relativeGate8 || preset.IntegratedGatingType > allGatingDisabled)
        throw std::runtime_error ("Invalid IntegratedGatingType parameter");

    const auto numChannels = static_cast<int> (channelConfiguration.channels.size());
    // Only the two filter types checked above can reach this point, so K-weighting is the
    // remaining case.
    if (preset.FilterType == leqM)
        return std::make_unique<LeqMFilter> (numChannels, sampleRate);
    return std::make_unique<KWeightingFilter> (numChannels, sampleRate);
}

// Values a history of the given interval holds in the given number of seconds.
int valuesPerSeconds (int intervalMs, int seconds)
{
    // Values per second are divided out as integers first. For example, 100 ms over 60 s gives 10
    // * 60 = 600 values.
    return static_cast<int> (static_cast<float> (1000 / intervalMs) * static_cast<float> (seconds));
}

// A ring holds the values of one display period, at least the newest one.
std::size_t displayRingCapacity (unsigned short displayUpdateRateMs, int intervalMs)
{
    // A period of 0 would give a ring capacity of 0, because (0 + interval - 1) / interval is 0.
    if (displayUpdateRateMs < 1)
        throw std::runtime_error ("displayUpdateRateMs cannot be less than one millisecond");
    // This is a ceiling division. With a 250 ms display period and a 100 ms interval it gives 349
    // / 100 = 3 values, and a 50 ms period still gives 1.
    return (static_cast<std::size_t> (displayUpdateRateMs) + static_cast<std::size_t> (intervalMs) - 1) /
           static_cast<std::size_t> (intervalMs);
}

int samplesPerUpdate (int intervalMs, float sampleRate)
{
    // The result is rounded up. For example, 100 ms at 48000 Hz gives 100 * 48 = 4800 samples.
    return static_cast<int> (std::ceil (static_cast<float> (intervalMs) * (sampleRate / 1000.0f)));
}

// What a loudness value contributes to its distribution: an incomplete window (start of the stream,
// just after a jump) is shown but must not pull integrated loudness or loudness range down.
float contributionOf (const HistoryValue& historyValue)
{
    // Incomplete windows are recorded as minus infinity rather than their value.
    return historyValue.isCompleteWindow ? historyValue.value : minusInfinity;
}

// Compliance of a result: 0 above the upper bound, 1 within, 2 below the lower bound. A result that is
// no number at all (nothing measured yet, or nothing passed the gates) is reported as below.
int complianceState (float value, float upperBound, float lowerBound)
{
    // This is tested first because comparisons with a NaN are false and would otherwise fall
    // through to 1. Minus infinity, the value before anything is measured, also lands here.
    if (!std::isfinite (value))
        return 2;
    if (value > upperBound)
        return 0;
    if (value < lowerBound)
        return 2;
    return 1;
}
} // namespace

// Each recorded-value vector takes the block size of its history, so a history index addresses the
// same slot in both vectors. Every recorded slot starts at minus infinity.
LoudnessMeter::LoudnessMeter (LimiterConfiguration limiting, float inputSampleRate, int largestBlockSize,
                              ChannelConfiguration channelLayout, MeterPreset presetToUse,
                              WarningSettings warningSettingsToUse, unsigned short displayUpdateRateMs,
                              unsigned long long startPosition, int shortTermValueCountToUse, int rmsWindowLengthMs,
                              int historyBlockSeconds, int historySectorSeconds, int queueSeconds,
                              DialogueDetectorCalls dialogueDetector)
    : MeteringCore (limiting, inputSampleRate, largestBlockSize, channelLayout, rmsWindowLengthMs,
                    makeWeightingFilter (presetToUse, channelLayout, inputSampleRate), presetToUse.UseDialogueGating,
                    historyBlockSeconds, queueSeconds, startPosition, dialogueDetector),
      integratedLoudness (minusInfinity), loudnessRange (minusInfinity),
      shortTermHistory (valuesPerSeconds (S_UpdateRateMs, historyBlockSeconds),
                        valuesPerSeconds (S_UpdateRateMs, historySectorSeconds), S_UpdateRateMs, inputSampleRate),
      momentaryHistory (valuesPerSeconds (M_UpdateRateMs, historyBlockSeconds),
                        valuesPerSeconds (M_UpdateRateMs, historySectorSeconds), M_UpdateRateMs, inputSampleRate),
      truePeakHistory (valuesPerSeconds (TruePeakUpdateRateMs, historyBlockSeconds),
                       valuesPerSeconds (TruePeakUpdateRateMs, historySectorSeconds), TruePeakUpdateRateMs,
                       inputSampleRate),
      rmsHistory (valuesPerSeconds (RMS_UpdateRateMs, historyBlockSeconds),
                  valuesPerSeconds (RMS_UpdateRateMs, historySectorSeconds), RMS_UpdateRateMs, inputSampleRate),
      gainReductionHistory (valuesPerSeconds (TruePeakUpdateRateMs, historyBlockSeconds),
                            valuesPerSeconds (TruePeakUpdateRateMs, historySectorSeconds), TruePeakUpdateRateMs,
                            inputSampleRate),
      preset (presetToUse), warningSettings (warningSettingsToUse),
      truePeakDisplay (displayRingCapacity (displayUpdateRateMs, TruePeakUpdateRateMs)),
      gainReductionDisplay (displayRingCapacity (displayUpdateRateMs, TruePeakUpdateRateMs)),
      rmsDisplay (displayRingCapacity (displayUpdateRateMs, RMS_UpdateRateMs)),
      momentaryDisplay (displayRingCapacity (displayUpdateRateMs, M_UpdateRateMs)),
      shortTermDisplay (displayRingCapacity (displayUpdateRateMs, S_UpdateRateMs)),
      maxLoudnessRange (warningSettingsToUse.MaxLRA), minLoudnessRange (warningSettingsToUse.MinLRA),
      upperIntegratedLimit (presetToUse.UpperIntegratedLoudnessToleranceLimit),
      lowerIntegratedLimit (presetToUse.LowerIntegratedLoudnessToleranceLimit), truePeakLimit (presetToUse.MaxTruePeak),
      shortTermLimit (presetToUse.ShortTermLoudnessLimit), shortTermValueCount (shortTermValueCountToUse),
      integratedGate (presetToUse.IntegratedGatingType),
      momentaryRecordedValues (momentaryHistory.blockSize, minusInfinity),
      shortTermRecordedValues (shortTermHistory.blockSize, minusInfinity)
{
    // Warning intervals are in samples, worked out from each meter's update interval at the core's
    // sample rate.
    shortTermWarnings.updateIntervalSamples = samplesPerUpdate (S_UpdateRateMs, sampleRate);
    shortTermWarnings.maxValue = warningSettings.MaxShortTermLoudness;
    shortTermWarnings.minValue = warningSettings.MinShortTermLoudness;

    momentaryWarnings.updateIntervalSamples = samplesPerUpdate (M_UpdateRateMs, sampleRate);
    momentaryWarnings.maxValue = warningSettings.MaxMomentaryLoudness;
    momentaryWarnings.minValue = warningSettings.MinMomentaryLoudness;

    truePeakWarnings.updateIntervalSamples = samplesPerUpdate (TruePeakUpdateRateMs, sampleRate);
    truePeakWarnings.maxValue = warningSettings.MaxTruePeak;
    // True peak has only an upper warning bound.
    truePeakWarnings.minValue = minusInfinity;

    rmsWarnings.updateIntervalSamples = samplesPerUpdate (RMS_UpdateRateMs, sampleRate);
    rmsWarnings.maxValue = warningSettings.MaxRMS;
    rmsWarnings.minValue = warningSettings.MinRMS;

    // Errors need only their interval here. The limits they test, truePeakLimit and
    // shortTermLimit, are applied in the add methods.
    truePeakErrors.updateIntervalSamples = samplesPerUpdate (TruePeakUpdateRateMs, sampleRate);
    shortTermErrors.updateIntervalSamples = samplesPerUpdate (S_UpdateRateMs, sampleRate);

    // A starting count already past 60 s of short-term values makes the range stable at once. For
    // example, with 100 ms values, a count of 601 or more.
    if (shortTermValueCount > 60000 / S_UpdateRateMs)
        loudnessRangeStable = true;

    // Each channel gets its own ring, with the same capacity as the combined display for that
    // interval.
    const auto channelRingsFor = [&] (int intervalMs)
    {
        return std::vector<boost::circular_buffer<float>> (
            static_cast<std::size_t> (numChannels),
            boost::circular_buffer<float> (displayRingCapacity (displayUpdateRateMs, intervalMs)));
    };
    channelTruePeakDisplay = channelRingsFor (TruePeakUpdateRateMs);
    channelRmsDisplay = channelRingsFor (RMS_UpdateRateMs);
    channelGainReductionDisplay = channelRingsFor (TruePeakUpdateRateMs);
}

LoudnessMeter::~LoudnessMeter() = default;

namespace
{
/** Calls visit (index, value) for every index of the stored blocks, up to the last index written. */
template <typename Visit>
void forEachStoredValue (const BlockVector<float>& values, Visit&& visit)
{
    const auto blockSize = static_cast<unsigned long long> (values.blockSize);
    // A block may be only partly written. With a block size of 100 and a last index of 250, block
    // 2 is visited only for indices 200 to 250.
    const auto last = values.getLastIndex();
    const auto numSlots = values.getNumBlockSlots();
    for (unsigned long long block = 0; block < numSlots; ++block)
    {
        // Block slots that were never allocated are skipped, not read as defaults.
        if (!values.hasBlock (block))
            continue;
        for (auto index = block * blockSize; index < (block + 1) * blockSize && index <= last; ++index)
            visit (index, values.readValue (index));
    }
}

void copySlots (const BlockVector<float>& source, BlockVector<float>& destination)
{
    forEachStoredValue (source,
                        [&] (unsigned long long index, float value)
                        {
                            // Default values are skipped, leaving the destination's slot
                            // untouched.
                            if (value != destination.defaultValue)
                                destination.writeValue (index, value);
                        });
}

// Rebuilds the recorded contributions from the history, using a copy of the distribution's
// histogram as a budget. A value is recorded only while its bin still has a count left. Walking
// indices upward, the earliest values claim each bin, and surplus values in a bin stay unrecorded.
void reclaimSlots (const HistoryVector& history, LoudnessDistribution& distribution, BlockVector<float>& recorded)
{
    auto unclaimed = distribution.copyHistogram();
    forEachStoredValue (history,
                        [&] (unsigned long long index, float value)
                        {
                            // Values the distribution does not record claim no bin.
                            if (!LoudnessDistribution::isRecordable (value))
                                return;
                            if (auto bin = unclaimed.find (LoudnessDistribution::getBinKey (value));
                                bin != unclaimed.end() && bin->second > 0)
                            {
                                --bin->second;
                                recorded.writeValue (index, value);
                            }
                        });
}
} // namespace

// Copies only the per-slot contributions; histories and distributions are not touched here.
void LoudnessMeter::copyRecordedValues (const LoudnessMeter& source)
{
    copySlots (source.momentaryRecordedValues, momentaryRecordedValues);
    copySlots (source.shortTermRecordedValues, shortTermRecordedValues);
}

// Re-derives both recorded vectors so that they agree with the current distributions.
void LoudnessMeter::reclaimRecordedValues()
{
    reclaimSlots (momentaryHistory, momentaryDistribution, momentaryRecordedValues);
    reclaimSlots (shortTermHistory, shortTermDistribution, shortTermRecordedValues);
}

void LoudnessMeter::addMomemtaryLoudnessHistoryValue (HistoryValue historyValue)
{
    const auto index = momentaryHistory.getIndexForPosition (historyValue.position);
    // The index is prepared before the read so that the slot exists. The previous contribution is
    // read before the write so that replaceValue can take it out: writing twice at one position
    // then counts once.
    momentaryRecordedValues.prepareIndex (index);
    const auto previousContribution = momentaryRecordedValues.readValue (index);
    const auto contribution = contributionOf (historyValue);

    momentaryHistory.writeValue (index, historyValue.value);
    momentaryRecordedValues.writeValue (index, contribution);

    {
        // Display and warnings each lock only their own mutex. The distribution update comes after
        // both, outside any lock.
        std::lock_guard lock (momentaryDisplayMutex);
        momentaryDisplay.push_back (historyValue.value);
    }
    {
        std::lock_guard lock (momentaryWarnings.mutex);
        momentaryWarnings.UpdateWarnings (historyValue.value, historyValue.position);
    }
    integratedGate.replaceValue (momentaryDistribution, previousContribution, contribution);
}

void LoudnessMeter::addShortTermLoudnessHistoryValue (HistoryValue historyValue)
{
    const auto index = shortTermHistory.getIndexForPosition (historyValue.position);
    shortTermRecordedValues.prepareIndex (index);
    const auto previousContribution = shortTermRecordedValues.readValue (index);
    const auto contribution = contributionOf (historyValue);
    // This must be read before the write below, which would otherwise always make the slot look
    // filled.
    const bool slotWasEmpty = shortTermHistory.readValue (index) == shortTermHistory.defaultValue;

    shortTermHistory.writeValue (index, historyValue.value);
    shortTermRecordedValues.writeValue (index, contribution);

    // Loudness range becomes meaningful after 60 s of short-term values; rewritten slots add no time.
    if (slotWasEmpty && !loudnessRangeStable)
    {
        // With 100 ms values the threshold is 600, so stability is set on the value that follows
        // the 600th counted one. This matches the strict test in the constructor.
        if (shortTermValueCount >= 60000 / S_UpdateRateMs)
            loudnessRangeStable = true;
        ++shortTermValueCount;
    }

    {
        std::lock_guard lock (shortTermDisplayMutex);
        shortTermDisplay.push_back (historyValue.value);
    }
    {
        // The warnings lock is held while the errors lock is taken, so the two are always acquired
        // in that order.
        std::lock_guard warningsLock (shortTermWarnings.mutex);
        shortTermWarnings.UpdateWarnings (historyValue.value, historyValue.position);
        std::lock_guard errorsLock (shortTermErrors.mutex);
        // Marks an error area while the value stays above shortTermLimit.
        shortTermErrors.UpdateMarkedAreas (historyValue.value > shortTermLimit, historyValue.position);
    }
    loudnessRangeGate.replaceValue (shortTermDistribution, previousContribution, contribution);
}

void LoudnessMeter::addTruePeakHistoryValue (HistoryValue historyValue)
{
    const auto index = truePeakHistory.getIndexForPosition (historyValue.position);
    // True peak keeps no distribution, so the value is simply written with no recorded
    // contribution.
    truePeakHistory.writeValue (index, historyValue.value);
    {
        std::lock_guard lock (truePeakDisplayMutex);
        truePeakDisplay.push_back (historyValue.value);
    }
    // Both locks are held until the method returns, acquired warnings first, then errors.
    std::lock_guard warningsLock (truePeakWarnings.mutex);
    truePeakWarnings.UpdateWarnings (historyValue.value, historyValue.position);
    std::lock_guard errorsLock (truePeakErrors.mutex);
    truePeakErrors.UpdateMarkedAreas (historyValue.value > truePeakLimit, historyValue.position);
}

void LoudnessMeter::addRmsHistoryValue (HistoryValue historyValue)
{
    const auto index = rmsHistory.getIndexForPosition (historyValue.position);
    rmsHistory.writeValue (index, historyValue.value);
    {
        std::lock_guard lock (rmsDisplayMutex);
        rmsDisplay.push_back (historyValue.value);
    }
    std::lock_guard lock (rmsWarnings.mutex);
    rmsWarnings.UpdateWarnings (historyValue.value, historyValue.position);
}

void LoudnessMeter::addGainReductionHistoryValue (HistoryValue historyValue)
{
    const auto index = gainReductionHistory.getIndexForPosition (historyValue.position);
    gainReductionHistory.writeValue (index, historyValue.value);
    // The lock is held to the end of the method; gain reduction has no warnings or errors.
    std::lock_guard lock (gainReductionDisplayMutex);
    gainReductionDisplay.push_back (historyValue.value);
}

float LoudnessMeter::getMomentaryContribution (unsigned long long index) const
{
    // Slots never written read as the vector's default, which is minus infinity too.
    return momentaryRecordedValues.readValue (index);
}

// Averages the gated power and converts it to loudness with 10 * log10(mean) - 0.691. For example,
// a powerSum of 2 over a count of 2 gives a mean of 1, which is -0.691. With a count of 0, or a
// zero or negative sum (log10 giving minus infinity or NaN), the result is minus infinity.
float LoudnessMeter::gatedIntegratedLoudness (const IntegratedLoudnessGate& gate,
                                              const LoudnessDistribution& distribution)
{
    const auto [powerSum, count] = gate.GetGatedSignalPowerSumAndCount (distribution);
    auto loudness = minusInfinity;
    if (count > 0)
        loudness = 10.0f * std::log10 (powerSum / static_cast<float> (count)) - 0.691f;
    if (!std::isfinite (loudness))
        loudness = minusInfinity;
    return loudness;
}

void LoudnessMeter::updateIntegratedLoudness()
{
    const auto loudness = gatedIntegratedLoudness (integratedGate, momentaryDistribution);
    integratedLoudness = loudness;
    // The state is 0 above the upper limit, 1 within, and 2 below or when no loudness has been
    // measured.
    integratedLoudnessState = complianceState (loudness, upperIntegratedLimit, lowerIntegratedLimit);
}

void LoudnessMeter::updateLoudnessRange()
{
    const auto [upper, lower] =
        loudnessRangeGate.GetUpperAndLowerRangeValuesFromFilteredHistory (shortTermDistribution);

    // With no value above the absolute gate there is no range at all, which is not the same as a
    // range of 0 LU.
    auto range = minusInfinity;
    if (loudnessRangeGate.count > 0)
        range = upper - lower;
    if (!std::isfinite (range))
        range = minusInfinity;

    loudnessRange = range;
    // A range of minus infinity reports as state 2 through complianceState.
    loudnessRangeState = complianceState (range, maxLoudnessRange, minLoudnessRange);
}

std::list<MarkedArea> LoudnessMeter::getCombinedWarnings()
{
    std::list<MarkedArea> combined;
    // Each source is locked in turn, never all together, so the combined list can mix moments
    // between sources.
    for (auto* warnings : { &momentaryWarnings, &shortTermWarnings, &truePeakWarnings, &rmsWarnings })
    {
        std::lock_guard lock (warnings->mutex);
        mergeWarningsToMarkedArea (*warnings, combined);
    }
    return combined;
}

std::list<MarkedArea> LoudnessMeter::getCombinedErrors()
{
    std::list<MarkedArea> combined;
    // Only true peak and short-term loudness produce error areas.
    for (auto* errors : { &truePeakErrors, &shortTermErrors })
    {
        std::lock_guard lock (errors->mutex);
        mergeMarkedAreas (*errors, combined);
    }
    return combined;
}

void LoudnessMeter::mergeWarningsToMarkedArea (const WarningAreas& source, std::list<MarkedArea>& result)
{
    mergeSpans (source.areas, result);
}

void LoudnessMeter::mergeMarkedAreas (MarkedAreas& source, std::list<MarkedArea>& result)
{
    mergeSpans (source.areas, result);
}

} // namespace kolu
