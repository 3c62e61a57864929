/*
 * Searches for the gain that brings a limited file to its target loudness without measuring the
 * whole file again on each try. Each pass flags where analysed true peaks would pass the limit at
 * the trial gain and re-measures only the regions around them through a limiting trial meter. It
 * then swaps their momentary values into a copy of the analysed distribution and gate, and reads
 * the gated loudness. run sets the next gain to the target minus that loudness. It ends on
 * convergence, on a stop or use-values request, or with an error after the pass limit.
 */
#include "GainSearch.h"

#include "InputAudioFile.h"
#include "SingleThreadedLoudnessMeter.h"
#include "TruePeakRegions.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace
{
constexpr int blockSize = 8192;
constexpr float lookAheadMs = 10.0f;
constexpr float averagingMs = 5.0f;

// Regions reach from one second before the first flagged place to three seconds after the last.
constexpr double leadSeconds = 1.0;
constexpr double trailSeconds = 3.0;

// Decibels to amplitude: +6 dB gives about 2.0, and -6 dB about 0.5.
float gainFactorOf (float gainDb) { return static_cast<float> (std::pow (10.0, gainDb / 20.0)); }
} // namespace

GainSearch::GainSearch (LoudnessMeter& analysisMeterToRead, juce::AudioFormatReader& readerToUse,
                        GainSearchSetup setupToUse, PassRequests& requestsToFollow, GainSearchState stateToPublish)
    : analysisMeter (analysisMeterToRead), reader (readerToUse), setup (std::move (setupToUse)),
      requests (requestsToFollow), state (stateToPublish),
      buffer (static_cast<int> (readerToUse.numChannels), blockSize)
{
    // The trial meter takes an array of channel pointers; it is collected once and reused for
    // every block.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        channelPointers.push_back (buffer.getWritePointer (channel));
}

GainSearch::Outcome GainSearch::run()
{
    auto gainDb = state.currentGainDb.load();
    float firstDifference = 0.0f;
    while (true)
    {
        // passCount rises at the start of each measureWithGain, so once maxPasses passes have run,
        // the next turn throws with the last distance from the target.
        if (state.passCount.load() >= maxPasses)
            throw std::runtime_error (
                "The target of " + juce::String (setup.targetLoudness, 1).toStdString() +
                " cannot be reached within the true-peak limit of " +
                juce::String (setup.truePeakLimit, 1).toStdString() + " dBTP: after " + std::to_string (maxPasses) +
                " passes the result is still " +
                juce::String (std::abs (state.resultLoudness.load() - setup.targetLoudness), 2).toStdString() +
                " LU away");

        float loudness = 0.0f;
        const auto passEnd = measureWithGain (gainDb, loudness);
        if (passEnd == PassEnd::stopped)
            return Outcome::stopped;

        // The distribution holds values with the gain taken back out, so adding the gain gives the
        // output's loudness. Example: target -14, gain 10 and measured -23.5 give a result of
        // -13.5 and a next gain of 9.5.
        const auto result = gainDb + loudness;
        state.resultLoudness = result;
        if (passEnd == PassEnd::acceptedByUser)
            return Outcome::acceptedByUser;
        // Minus infinity means the gates let no value through.
        if (!std::isfinite (loudness))
            throw std::runtime_error ("The limited file has no measurable loudness");

        const auto nextGainDb = setup.targetLoudness - loudness;
        std::cout << ("Gain : " + juce::String (nextGainDb, 2) + "  Loudness: " + juce::String (result, 2) + "\n")
                  << std::flush;
        state.currentGainDb = nextGainDb;

        const auto difference = std::abs (result - setup.targetLoudness);
        const bool goesOn = difference > toleranceLu;
        if (goesOn && firstDifference == 0.0f)
            firstDifference = difference;
        // Progress runs from 0.2 toward 1 as the distance shrinks against the first distance that
        // missed. Example: first 2 LU, now 0.5 LU gives 0.2 + 0.8 × 0.75 = 0.8.
        state.workProgress = 0.2f + 0.8f * (1.0f - difference / (firstDifference == 0.0f ? 1.0f : firstDifference));
        if (!goesOn)
            return Outcome::converged;
        gainDb = nextGainDb;
    }
}

GainSearch::PassEnd GainSearch::measureWithGain (float gainDb, float& loudness)
{
    ++state.passCount;

    // The threshold is the limit minus the gain: with a -1 dBTP limit and 6 dB of gain, analysed
    // peaks above -7 dBTP are flagged.
    const auto flagged = flagTruePeakAreas (analysisMeter.truePeakHistory, setup.truePeakLimit - gainDb);
    const auto rate = analysisMeter.sampleRate;
    // At 48000 Hz the lead is 48000 samples and the trail 144000.
    const auto regions = buildRemeasureRegions (flagged->areas, static_cast<unsigned long long> (rate * leadSeconds),
                                                static_cast<unsigned long long> (rate * trailSeconds));

    // The analysed momentary distribution with its gate sums; the regions' values are swapped in below.
    LoudnessDistribution distribution;
    IntegratedLoudnessGate gate (setup.preset.preset.IntegratedGatingType);
    {
        // Copied under the distribution's mutex so the histogram and gate sums form one snapshot;
        // the pass leaves the analysis itself unchanged.
        std::lock_guard lock (analysisMeter.momentaryDistribution.mutex);
        distribution.histogram = analysisMeter.momentaryDistribution.histogram;
        gate.absoluteGate = analysisMeter.integratedGate.absoluteGate;
        gate.powerSum = analysisMeter.integratedGate.powerSum;
        gate.count = analysisMeter.integratedGate.count;
    }

    for (const auto& region : regions)
    {
        // A small step per region keeps progress moving during a pass; run sets it afresh after
        // each measured pass.
        state.workProgress = state.workProgress.load() + 0.001f;
        const auto end = measureRegion (region.start, region.end, gainDb, distribution, gate);
        if (end != PassEnd::measured)
            return end;
    }

    const auto [powerSum, count] = gate.GetGatedSignalPowerSumAndCount (distribution);
    // Loudness of the mean gated power; no gated value gives minus infinity.
    loudness = count == 0 ? -std::numeric_limits<float>::infinity()
                          : static_cast<float> (LoudnessDistribution::getLoudness (powerSum / count));
    return PassEnd::measured;
}

GainSearch::PassEnd GainSearch::measureRegion (unsigned long long start, unsigned long long end, float gainDb,
                                               LoudnessDistribution& distribution, IntegratedLoudnessGate& gate)
{
    // The limiter's automatic release follows the absolute level, so the trial meter gets the audio as the
    // final pass will produce it: raised by the gain and limited at the true-peak limit itself.
    const LimiterConfiguration limiting{ true, true, lookAheadMs, averagingMs, setup.truePeakLimit };
    SingleThreadedLoudnessMeter trialMeter (limiting, analysisMeter.sampleRate, blockSize,
                                            ChannelConfiguration (setup.layout), setup.preset.preset,
                                            setup.preset.warnings, setup.rmsWindowLengthMs);

    // Start on the short-term grid, so that every value the trial meter writes lands where the analysis put one.
    const auto grid = static_cast<unsigned long long> (analysisMeter.shortTermHistory.getSamplesPerValue());
    // Example: a grid of 4800 and a start of 10000 give an aligned start of 9600.
    const auto alignedStart = grid > 0 ? start / grid * grid : start;
    trialMeter.SetCurrentProcessBlockPosition (alignedStart);

    // The trial meter's own tail, of the audio that follows (silence past the end of the file), so that every
    // value up to the region's end is measured in full.
    auto remaining = static_cast<long long> (end - alignedStart) + trialMeter.getTailLengthInSamples();
    auto position = static_cast<juce::int64> (alignedStart);
    const auto gainFactor = gainFactorOf (gainDb);
    while (remaining > 0)
    {
        // Requests are checked before each block, so a stop or acceptance is seen within one
        // block.
        if (requests.isStopRequested())
            return PassEnd::stopped;
        if (requests.consumeUseValues())
            return PassEnd::acceptedByUser;

        // The last block is short: 3000 samples remaining give n = 3000.
        const auto n = static_cast<int> (std::min<long long> (remaining, blockSize));
        readAudioBlock (reader, buffer, position, n);
        buffer.applyGain (0, n, gainFactor);
        trialMeter.ProcessBlock (n, channelPointers.data());
        position += n;
        remaining -= n;
    }

    // Momentary windows that begin before the region's start were not seen whole by the trial meter; those keep
    // their analysed values, which the limiting one second later does not touch.
    const auto momentaryFrame =
        static_cast<unsigned long long> (analysisMeter.sampleRate * analysisMeter.MomentaryFrameLengthMs / 1000.0f);
    const auto interval = static_cast<unsigned long long> (analysisMeter.momentaryHistory.getSamplesPerValue());
    // Replacement begins a frame plus an interval after the aligned start, at the first window the
    // trial meter saw whole.
    replaceMomentaryValues (trialMeter, alignedStart + momentaryFrame + interval, end, gainDb, distribution, gate);
    return PassEnd::measured;
}

void GainSearch::replaceMomentaryValues (const LoudnessMeter& trialMeter, unsigned long long fromPosition,
                                         unsigned long long toPosition, float gainDb,
                                         LoudnessDistribution& distribution, IntegratedLoudnessGate& gate) const
{
    const auto& analysed = analysisMeter.momentaryHistory;
    const auto& trial = trialMeter.momentaryHistory;
    const auto interval = static_cast<unsigned long long> (analysed.getSamplesPerValue());
    const auto offset = static_cast<unsigned long long> (analysed.indexOffset);
    // A zero interval or an inverted range changes nothing.
    if (interval == 0 || toPosition < fromPosition)
        return;

    // Index i holds the window ending at (i + indexOffset) intervals.
    const auto firstSlot = (fromPosition + interval - 1) / interval;
    const auto lastSlot = toPosition / interval;
    // Slots at or before the offset map to index 0.
    const auto firstIndex = firstSlot > offset ? firstSlot - offset : 0;
    if (lastSlot < offset)
        return;
    // Clamped to the last analysed index, so no slot beyond the analysed history is read.
    const auto lastIndex = std::min (lastSlot - offset, analysed.getLastIndex());

    std::lock_guard lock (distribution.mutex);
    for (auto index = firstIndex; index <= lastIndex; ++index)
    {
        const auto analysedValue = analysed.readValue (index);
        const auto trialValue = trial.readValue (index);
        // A slot that either meter left at its default is skipped, so the gate never removes a
        // value it never recorded.
        if (analysedValue == analysed.defaultValue || trialValue == trial.defaultValue)
            continue;
        gate.unrecordValue (distribution, analysedValue);
        // The trial value is lowered by the gain so the distribution stays at the analysis level;
        // run adds the gain back.
        gate.recordValue (distribution, trialValue - gainDb);
    }
}
