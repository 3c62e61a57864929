#pragma once

#include "ExpectedLoudness.h"
#include "GainSearchStep.h"
#include "PassRequests.h"
#include "TruePeakRegions.h"
#include "meter/LoudnessMeter.h"
#include "presets/ChannelConfiguration.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kolu
{

/** What the gain search needs to know about the file and the delivery requirement. */
struct GainSearchSetup
{
    juce::File inputFile;            // read anew by every trial meter
    MeterWarningPreset preset;       // the analysis meter's preset, whose target and limit are met
    ChannelConfigurationType layout; // the layout the file was analysed with
    int rmsWindowLengthMs = 300;     // the analysis meter's RMS window
    float targetLoudness = 0.0f;     // T
    float truePeakLimit = 0.0f;      // P, dBTP
    // The file's length in samples, which places the final pass's last block; 0 when unknown, and trial meters then
    // limit throughout.
    unsigned long long lengthInSamples = 0;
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
    exceed the limit P, and re-measures only the regions around them (from before the final pass's limiter starts
    to three seconds after): the audio raised by g runs through trial meters that limit at P where and as the final
    pass will (PassLimiting), and their momentary values replace the analysed ones inside the regions. The result R
    is the integrated loudness of every counted value, the analysed ones raised by g, gated at the output's level
    exactly as the output meter will gate the written file (expectedIntegratedLoudness). The first step goes to
    g + T − R; later ones follow the secant through the results (GainSearchStep), which reaches targets that need
    heavy limiting in a few passes where g + T − R would close only a fraction of the distance each time. The search
    ends when R lies within 0.05 LU of T (the gain then becomes g + T − R, where that gain's loudness, worked out from
    the pass, stays within the tolerance), when the user accepts the gain under trial, or on a stop. It reports one
    line per pass to its owner's line listener: "Gain : <next gain>  Loudness: <R>".

    Long regions are cut into pieces that trial meters measure side by side on several threads, each reading the
    file itself; the replacements are applied in file order, so the result does not depend on the threads.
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

    /** `numThreads` trial meters measure side by side; 0 takes one per processor core. The pieces and the result
        are the same whatever the number. `reportLine` receives the line of each pass (none when empty). */
    GainSearch (LoudnessMeter& analysisMeter, GainSearchSetup setup, PassRequests& requests, GainSearchState state,
                int numThreads = 0, EngineLineListener reportLine = {});

    /** Searches from the gain in state.currentGainDb. std::runtime_error when the target cannot be reached (the
        limited result stops rising short of it, or maxPasses passes do not reach it), or when a trial meter or a
        reader fails. When it converges, state.resultLoudness holds the loudness expected of the file written with
        the gain in state.currentGainDb. [pass thread] */
    Outcome run();

    /** Goes on after the file written with `writtenGainDb` measured `measuredLoudness`, more than the tolerance
        away from the target: that measurement counts as a pass (it is printed and counted), and the search goes on
        from it with its estimates moved by what the last one was off. Same outcomes and errors as run().
        [pass thread] */
    Outcome continueAfterWriting (float writtenGainDb, float measuredLoudness);

private:
    enum class PassEnd
    {
        measured,
        acceptedByUser,
        stopped,
    };

    using Replacements = MomentaryReplacements;

    std::string unreachableText() const;
    void throwAfterLastPass() const;
    Outcome searchFrom (float gainDb);
    bool takeResult (float gainDb, float result, bool estimated);
    PassEnd measureWithGain (float gainDb, float& expected);
    PassEnd measureChunks (const std::vector<TrialChunk>& chunks, float gainDb, const PassLimiting& limiting,
                           std::vector<Replacements>& results);
    std::unique_ptr<LoudnessMeter> makeTrialMeter (const LimiterConfiguration& limiting) const;
    void measureChunk (const TrialChunk& chunk, float gainDb, const PassLimiting& limiting,
                       juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, std::atomic<int>& passEnd,
                       Replacements& replacements);

    LoudnessMeter& analysisMeter;
    GainSearchSetup setup;
    PassRequests& requests;
    GainSearchState state;
    int numThreads;
    EngineLineListener reportLine;

    GainSearchStep step;
    float firstDifference = 0.0f;
    std::vector<Replacements> lastReplacements; // the last pass's trial values, for correcting its gain
    float estimateOffset = 0.0f;                // what the written file measured beyond the estimate, once it did
    float expectedWritten = 0.0f;
};

} // namespace kolu
