#include "GainSearch.h"

#include "ExpectedLoudness.h"
#include "GainSearchStep.h"

#include "InputAudioFile.h"
#include "NormalisationLimiter.h"
#include "PlatformSpeechDetector.h"
#include "meter/SingleThreadedLoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kolu
{

namespace
{

// Regions reach from before the first flagged place to three seconds after the last. The final pass starts its
// limiter up to a second and two blocks before a flagged place (see PassLimiting), and a momentary window later
// every value has heard that start; three seconds after the last place cover the second it limits on, the block,
// the limiter's latency, the crossfade back and a window.
constexpr double leadSeconds = 1.0;
constexpr unsigned long long leadBlocks = 2;
constexpr double trailSeconds = 3.0;

// Pieces of a long region for trial meters side by side. Each runs three seconds of the audio before it first:
// far longer than the limiter's look-ahead and release and the momentary window, so that a trial meter's first
// replaced value is measured as it will be in the final pass.
constexpr double chunkSeconds = 30.0;
constexpr double warmUpSeconds = 3.0;

float gainFactorOf (float gainDb) { return static_cast<float> (std::pow (10.0, gainDb / 20.0)); }

int numTrialThreads (int requested, size_t numChunks)
{
    const auto available = requested > 0 ? static_cast<size_t> (requested)
                                         : static_cast<size_t> (std::max (1u, std::thread::hardware_concurrency()));
    return static_cast<int> (std::min (available, numChunks));
}
} // namespace

GainSearch::GainSearch (LoudnessMeter& analysisMeterToRead, GainSearchSetup setupToUse, PassRequests& requestsToFollow,
                        GainSearchState stateToPublish, int numThreadsToUse, EngineLineListener reportLineTo)
    : analysisMeter (analysisMeterToRead), setup (std::move (setupToUse)), requests (requestsToFollow),
      state (stateToPublish), numThreads (numThreadsToUse), reportLine (std::move (reportLineTo)),
      step (setup.targetLoudness, toleranceLu)
{
}

GainSearch::Outcome GainSearch::run() { return searchFrom (state.currentGainDb.load()); }

GainSearch::Outcome GainSearch::continueAfterWriting (float writtenGainDb, float measuredLoudness)
{
    throwAfterLastPass();
    ++state.passCount;
    if (!std::isfinite (measuredLoudness))
        throw std::runtime_error ("The limited file has no measurable loudness");

    // The file written with the gain missed the target by more than the estimate said. What its meter measured is
    // this pass's result; the estimates that follow are moved by what this one was off, and the step rule starts
    // again from the measured pass, since the pairs before it were off by as much.
    estimateOffset += measuredLoudness - state.resultLoudness.load();
    step = GainSearchStep (setup.targetLoudness, toleranceLu);
    firstDifference = 0.0f;
    state.resultLoudness = measuredLoudness;
    if (takeResult (writtenGainDb, measuredLoudness, false))
        return Outcome::converged;
    return searchFrom (state.currentGainDb.load());
}

void GainSearch::throwAfterLastPass() const
{
    if (state.passCount.load() >= maxPasses)
        throw std::runtime_error (
            unreachableText() + "after " + std::to_string (maxPasses) + " passes the result is still " +
            juce::String (std::abs (state.resultLoudness.load() - setup.targetLoudness), 2).toStdString() + " LU away");
}

GainSearch::Outcome GainSearch::searchFrom (float gainDb)
{
    while (true)
    {
        throwAfterLastPass();

        float expected = 0.0f;
        const auto passEnd = measureWithGain (gainDb, expected);
        if (passEnd == PassEnd::stopped)
            return Outcome::stopped;
        // A pass the user ended was not measured: the expected loudness stays that of the last measured pass
        // (none after the first).
        if (passEnd == PassEnd::acceptedByUser)
            return Outcome::acceptedByUser;

        const auto result = expected + estimateOffset;
        state.resultLoudness = result;
        if (!std::isfinite (result))
            throw std::runtime_error ("The limited file has no measurable loudness");
        if (takeResult (gainDb, result, true))
            return Outcome::converged;
        gainDb = state.currentGainDb.load();
    }
}

bool GainSearch::takeResult (float gainDb, float result, bool estimated)
{
    const auto difference = std::abs (result - setup.targetLoudness);
    const bool goesOn = difference > toleranceLu;

    // The last pass's gain is corrected by what it missed: limiting never adds loudness, so this moves the result
    // towards the target and never past it. Further passes take the step rule's gain.
    auto nextGainDb = gainDb + setup.targetLoudness - result;
    GainSearchStep::Decision decision;
    if (goesOn)
    {
        decision = step.next (gainDb, result);
        if (decision.reachable)
            nextGainDb = decision.gainDb;
    }
    else if (estimated)
    {
        // The corrected gain is written without a pass of its own. Its loudness is worked out from this pass's
        // values; where the correction would leave the tolerance (a few values crossing a gate or a bin), the gain
        // this pass tried is written instead, whose loudness was measured.
        const auto corrected =
            expectedIntegratedLoudness (analysisMeter, nextGainDb, lastReplacements, gainDb) + estimateOffset;
        if (std::abs (corrected - setup.targetLoudness) <= toleranceLu)
            expectedWritten = corrected;
        else
        {
            nextGainDb = gainDb;
            expectedWritten = result;
        }
    }
    else
    {
        nextGainDb = gainDb; // a written file within the tolerance stays as it is
        expectedWritten = result;
    }

    if (reportLine)
        reportLine ("Gain : " + juce::String (nextGainDb, 2) + "  Loudness: " + juce::String (result, 2));
    state.currentGainDb = nextGainDb;
    if (!decision.reachable)
        throw std::runtime_error (unreachableText() + "the loudest result is " +
                                  juce::String (decision.loudestResult, 2).toStdString() + " LUFS");

    if (goesOn && firstDifference == 0.0f)
        firstDifference = difference;
    state.workProgress = 0.2f + 0.8f * (1.0f - difference / (firstDifference == 0.0f ? 1.0f : firstDifference));
    if (!goesOn)
        state.resultLoudness = expectedWritten;
    return !goesOn;
}

std::string GainSearch::unreachableText() const
{
    return "The target loudness of " + juce::String (setup.targetLoudness, 1).toStdString() +
           " cannot be reached within the true-peak limit of " + juce::String (setup.truePeakLimit, 1).toStdString() +
           " dBTP: ";
}

GainSearch::PassEnd GainSearch::measureWithGain (float gainDb, float& expected)
{
    ++state.passCount;

    const auto rate = analysisMeter.sampleRate;
    const auto flagged = flagTruePeakAreas (analysisMeter.truePeakHistory, setup.truePeakLimit - gainDb);
    const PassLimiting limiting (flagged->areas, setup.lengthInSamples, static_cast<unsigned long long> (rate),
                                 passBlockSize);
    const auto momentaryFrame = static_cast<unsigned long long> (rate * analysisMeter.MomentaryFrameLengthMs / 1000.0f);
    const auto lead =
        static_cast<unsigned long long> (rate * leadSeconds) + leadBlocks * passBlockSize + momentaryFrame;
    const auto regions =
        buildRemeasureRegions (flagged->areas, lead, static_cast<unsigned long long> (rate * trailSeconds));

    // Feeds start on the short-term grid, so that every value a trial meter writes lands where the analysis put one.
    const auto grid = static_cast<unsigned long long> (analysisMeter.shortTermHistory.getSamplesPerValue());
    std::vector<TrialChunk> chunks;
    for (const auto& region : regions)
        for (const auto& chunk : splitIntoTrialChunks (region, static_cast<unsigned long long> (rate * warmUpSeconds),
                                                       static_cast<unsigned long long> (rate * chunkSeconds), grid))
            chunks.push_back (chunk);

    std::vector<Replacements> replacements (chunks.size());
    const auto end = measureChunks (chunks, gainDb, limiting, replacements);
    if (end != PassEnd::measured)
        return end;

    // The analysed values raised by the gain, the trial values swapped in, gated as the output meter will gate them.
    expected = expectedIntegratedLoudness (analysisMeter, gainDb, replacements, gainDb);
    lastReplacements = std::move (replacements);
    return PassEnd::measured;
}

GainSearch::PassEnd GainSearch::measureChunks (const std::vector<TrialChunk>& chunks, float gainDb,
                                               const PassLimiting& limiting, std::vector<Replacements>& results)
{
    std::atomic<size_t> nextChunk{ 0 };
    std::atomic<int> passEnd{ static_cast<int> (PassEnd::measured) };
    const auto numWorkers = numTrialThreads (numThreads, chunks.size());
    std::vector<std::exception_ptr> failures (static_cast<size_t> (numWorkers));

    const auto work = [&] (size_t threadIndex)
    {
        try
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const auto reader = openAudioFileReader (setup.inputFile, formats);
            juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), passBlockSize);
            for (auto i = nextChunk++; i < chunks.size() && passEnd == static_cast<int> (PassEnd::measured);
                 i = nextChunk++)
            {
                state.workProgress.fetch_add (0.001f);
                measureChunk (chunks[i], gainDb, limiting, *reader, buffer, passEnd, results[i]);
            }
        }
        catch (...)
        {
            failures[threadIndex] = std::current_exception();
            passEnd = static_cast<int> (PassEnd::stopped);
        }
    };

    // Pieces are handed out from the shared counter, so the result does not depend on how many threads
    // run: a helper the system refuses to start is simply left out, instead of the started ones being
    // destroyed while they run (which would end the program).
    std::vector<std::thread> helpers;
    helpers.reserve (static_cast<size_t> (std::max (0, numWorkers - 1)));
    for (int t = 1; t < numWorkers; ++t)
    {
        try
        {
            helpers.emplace_back (work, static_cast<size_t> (t));
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    if (numWorkers > 0)
        work (0);
    for (auto& helper : helpers)
        helper.join();

    for (const auto& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception (failure);
    return static_cast<PassEnd> (passEnd.load());
}

std::unique_ptr<LoudnessMeter> GainSearch::makeTrialMeter (const LimiterConfiguration& limiting) const
{
    return std::make_unique<SingleThreadedLoudnessMeter> (
        limiting, analysisMeter.sampleRate, passBlockSize, ChannelConfiguration (setup.layout), setup.preset.preset,
        setup.preset.warnings, setup.rmsWindowLengthMs, speechDetectorCalls());
}

void GainSearch::measureChunk (const TrialChunk& chunk, float gainDb, const PassLimiting& limiting,
                               juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer,
                               std::atomic<int>& passEnd, Replacements& replacements)
{
    // The trial meter gets the audio as the final pass will produce it: raised by the gain, limited at the true-peak
    // limit itself (the limiter's automatic release follows the absolute level), and limited where the final pass
    // limits, in the final pass's blocks, so that its limiter switches on and off at the same samples.
    auto configuration = normalisationLimiter (true, setup.truePeakLimit);
    // From the file's start it limits at first, as the output meter is built limiting and switches off where the
    // final pass does not limit; elsewhere it starts as the final pass is at that place.
    configuration.IsActive = chunk.feedStart == 0 || limiting.limitsAt (chunk.feedStart);
    const auto trialMeterPointer = makeTrialMeter (configuration);
    auto& trialMeter = *trialMeterPointer;
    trialMeter.SetCurrentProcessBlockPosition (chunk.feedStart);

    std::vector<float*> channels;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        channels.push_back (buffer.getWritePointer (channel));

    // Then the trial meter's own tail of the audio that follows (silence past the end of the file), so that every
    // value up to the chunk's end is measured in full.
    const auto end = chunk.replaceTo + static_cast<unsigned long long> (trialMeter.getTailLengthInSamples());
    auto position = chunk.feedStart;
    const auto gainFactor = gainFactorOf (gainDb);
    while (position < end)
    {
        if (passEnd != static_cast<int> (PassEnd::measured))
            return;
        if (requests.isStopRequested())
        {
            passEnd = static_cast<int> (PassEnd::stopped);
            return;
        }
        if (requests.consumeUseValues())
        {
            passEnd = static_cast<int> (PassEnd::acceptedByUser);
            return;
        }

        const auto n = static_cast<int> (std::min (limiting.blockEndAfter (position), end) - position);
        readAudioBlock (reader, buffer, static_cast<juce::int64> (position), n);
        buffer.applyGain (0, n, gainFactor);
        trialMeter.limiterActive = limiting.limitsAt (position);
        trialMeter.ProcessBlock (n, channels.data());
        position += static_cast<unsigned long long> (n);
    }

    // Index i holds the window ending at (i + indexOffset) intervals. A piece fed from within the file replaces
    // only values whose whole window (and an interval more) it has heard. A piece fed from the start of the file
    // has heard what the final pass will have heard, so it replaces from the first value the analysis wrote: the
    // first windows hold the file's opening, and a peak there left at its unlimited loudness would make the
    // expected result louder than the written file.
    const auto& analysed = analysisMeter.momentaryHistory;
    const auto& trial = trialMeter.momentaryHistory;
    const auto interval = static_cast<unsigned long long> (analysed.getSamplesPerValue());
    const auto offset = static_cast<unsigned long long> (analysed.indexOffset);
    const auto momentaryFrame =
        static_cast<unsigned long long> (analysisMeter.sampleRate * analysisMeter.MomentaryFrameLengthMs / 1000.0f);
    const auto firstWholeWindow = chunk.feedStart == 0 ? 0 : chunk.feedStart + momentaryFrame + interval;
    const auto firstSlot = (std::max (chunk.replaceFrom, firstWholeWindow) + interval - 1) / interval;
    const auto endSlot = (chunk.replaceTo + interval - 1) / interval; // exclusive
    const auto lastIndex = analysed.getLastIndex();
    for (auto slot = std::max (firstSlot, offset); slot < endSlot; ++slot)
    {
        const auto index = slot - offset;
        if (index > lastIndex)
            break;
        // What the slot counts for on the output meter: nothing where the window was not yet complete.
        if (analysed.readValue (index) != analysed.defaultValue && trial.readValue (index) != trial.defaultValue)
            replacements.emplace_back (index, trialMeter.getMomentaryContribution (index));
    }
}

} // namespace kolu
