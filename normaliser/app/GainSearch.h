#pragma once

#include "ChannelConfiguration.h"
#include "LoudnessMeter.h"
#include "PassRequests.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/** What the gain search needs to know about the file and the delivery requirement. */
struct GainSearchSetup
{
    MeterWarningPreset preset;       // the preset whose target and true-peak limit are met
    ChannelConfigurationType layout; // the layout the file was analysed with
    int rmsWindowLengthMs = 300;     // the analysis meter's RMS window
    float targetLoudness = 0.0f;     // T
    float truePeakLimit = 0.0f;      // P, dBTP
};

/** The values the search publishes while it runs, read by the message thread for display. */
struct GainSearchState
{
    std::atomic<int>& passCount;
    std::atomic<float>& currentGainDb;
    std::atomic<float>& resultLoudness;
    std::atomic<float>& workProgress;
};

/** The iterative search for the gain whose true-peak limited result reaches the target loudness.

    Each pass takes the gain g under trial, flags the places where the analysed true peak raised by g would
    exceed the limit P, and re-measures only the regions around them (one second before to three seconds after):
    the audio raised by g runs through a trial meter that limits at P, exactly as the final pass will, and the
    trial meter's momentary loudness replaces the analysed values inside the regions. Integrated loudness L of
    the whole file is then gated from the analysis meter's distribution with those replacements, so the rest of
    the file keeps its analysed values. The result with gain g is g + L in the unscaled domain; the next gain is
    T − L. The search ends when g + L lies within 0.05 LU of T, when the user accepts the gain under trial, or
    on a stop. It prints one line per pass: "Gain : <g>  Loudness: <g + L>".

    Runs on the pass thread; reads the analysis meter, which no other thread writes meanwhile. */
class GainSearch
{
public:
    enum class Outcome
    {
        converged,      // within the tolerance; the gain is in state.currentGainDb
        acceptedByUser, // "use values": the gain under trial is kept
        stopped,        // the pass was stopped; nothing is to be written
    };

    static constexpr float toleranceLu = 0.05f;
    static constexpr int maxPasses = 20;

    GainSearch (LoudnessMeter& analysisMeter, juce::AudioFormatReader& reader, GainSearchSetup setup,
                PassRequests& requests, GainSearchState state);

    /** Searches from the gain in state.currentGainDb. std::runtime_error when the target cannot be reached
        within maxPasses passes, or when a trial meter or the reader fails. [pass thread] */
    Outcome run();

private:
    enum class PassEnd
    {
        measured,
        acceptedByUser,
        stopped,
    };

    PassEnd measureWithGain (float gainDb, float& loudness);
    PassEnd measureRegion (unsigned long long start, unsigned long long end, float gainDb,
                           LoudnessDistribution& distribution, IntegratedLoudnessGate& gate);
    void replaceMomentaryValues (const LoudnessMeter& trialMeter, unsigned long long fromPosition,
                                 unsigned long long toPosition, float gainDb, LoudnessDistribution& distribution,
                                 IntegratedLoudnessGate& gate) const;

    LoudnessMeter& analysisMeter;
    juce::AudioFormatReader& reader;
    GainSearchSetup setup;
    PassRequests& requests;
    GainSearchState state;
    juce::AudioBuffer<float> buffer;
    std::vector<float*> channelPointers;
};
