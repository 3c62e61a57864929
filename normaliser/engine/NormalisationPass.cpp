// The normalisation pass of LoudnessMeterWorker: the decision whether limiting is needed, the gain search and
// the final pass that applies gain and limiting, measures the result and writes it.
#include "LoudnessMeterWorker.h"

#include "GainSearch.h"
#include "InputAudioFile.h"
#include "NormalisationLimiter.h"
#include "NormalisedFileWriter.h"
#include "PassBlockPipeline.h"
#include "PassChannelHelpers.h"
#include "PlatformSpeechDetector.h"
#include "TruePeakRegions.h"
#include "meter/SingleThreadedLoudnessMeter.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace kolu
{

void LoudnessMeterWorker::normalise()
{
    if (reader == nullptr)
        throw std::runtime_error ("No audio file to normalise");
    if (isWorking)
        throw std::logic_error ("A pass is running already");
    if (!analysisComplete || analysisMeter == nullptr)
        throw std::runtime_error (
            ("Analyse " + inputFile.getFileName() + " completely before normalising it").toStdString());

    requests.reset();
    const auto preset = settings.GetMeterPreset (settings.GetLastPresetName());
    const auto& analysis = *analysisMeter;
    const auto target = analysis.preset.TargetIntegratedLoudness;
    const auto truePeakLimit = analysis.preset.MaxTruePeak;
    const float loudness = analysis.integratedLoudness;
    auto maxTruePeak = analysis.truePeakHistory.GetMaxValue();
    if (!std::isfinite (maxTruePeak))
        maxTruePeak = -std::numeric_limits<float>::infinity(); // no value stored: nothing to limit

    // A silent file has no loudness to bring anywhere: its gain would be infinite.
    if (!std::isfinite (loudness))
        throw std::runtime_error (
            (inputFile.getFileName() +
             " is silent (its integrated loudness cannot be measured), so it cannot be normalised")
                .toStdString());

    needsTruePeakLimiting = (target - loudness + maxTruePeak) > truePeakLimit;
    const auto limiting = normalisationLimiter (needsTruePeakLimiting, truePeakLimit);
    outputMeter = std::make_unique<SingleThreadedLoudnessMeter> (
        limiting, analysis.sampleRate, passBlockSize, ChannelConfiguration (analysisLayout), preset.preset,
        preset.warnings, settings.GetRMSWindowLength(), speechDetectorCalls());

    // The output file is made now, so that a source the writers cannot hold is refused before any work.
    juce::String extension;
    auto& format = NormalisedFileWriter::chooseFormat (writerFormats, inputFile, extension);
    const auto file = outputFolder.getNonexistentChildFile (inputFile.getFileNameWithoutExtension(), extension, true);
    writer = std::make_unique<NormalisedFileWriter> (file, format, *reader);
    outputFile = file;

    currentGainDb = target - loudness;
    resultLoudness = std::numeric_limits<float>::infinity();
    passCount = 0;
    workPhase = needsTruePeakLimiting ? 2 : 1;
    workProgress = 0.0f;
    try
    {
        startPass (&LoudnessMeterWorker::normalisationPass);
    }
    catch (...)
    {
        writer.reset();
        outputFile = juce::File();
        throw;
    }
}

void LoudnessMeterWorker::normalisationPass()
{
    // Owned here from now on: however the pass ends, an unfinished file is deleted with it.
    auto fileWriter = std::move (writer);
    const auto startTime = std::chrono::steady_clock::now();
    auto& analysis = *analysisMeter;

    std::unique_ptr<WarningAreas> limitingAreas;
    if (needsTruePeakLimiting)
    {
        postStatus (INTELLIGENCE_START);
        workPhase = 2;
        workProgress = 0.2f;
        const GainSearchSetup setup{ inputFile,
                                     { analysis.preset, analysis.warningSettings },
                                     analysisLayout,
                                     analysis.RmsFrameLengthMs,
                                     analysis.preset.TargetIntegratedLoudness,
                                     analysis.preset.MaxTruePeak };
        GainSearch search (analysis, setup, requests, { passCount, currentGainDb, resultLoudness, workProgress });
        if (search.run() == GainSearch::Outcome::stopped)
            return;
        limitingAreas = flagTruePeakAreas (analysis.truePeakHistory, analysis.preset.MaxTruePeak - currentGainDb);
        postStatus (INTELLIGENCE_END);
    }

    workPhase = 1;
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();
    std::cout << ("Time since calculation started: " + juce::String (seconds)) << std::flush;

    if (!writeNormalisedFile (*fileWriter, limitingAreas.get()))
        return;
    fileWriter->finish();
    workProgress = 1.0f;
    setFinalStatus (NORMALISED);
}

bool LoudnessMeterWorker::writeNormalisedFile (NormalisedFileWriter& fileWriter, const WarningAreas* limitingAreas)
{
    auto& meter = *outputMeter;
    auto& source = *reader;
    const auto length = source.lengthInSamples;
    auto tail = static_cast<juce::int64> (meter.getTailLengthInSamples());
    const auto gainFactor = static_cast<float> (std::pow (10.0, currentGainDb.load() / 20.0));
    const auto oneSecond = static_cast<unsigned long long> (source.sampleRate);
    juce::int64 position = 0;
    juce::int64 written = 0;

    workProgress = 0.0f;

    // Reading, raising by the gain and oversampling run ahead, and writing behind, on threads of their own; the
    // meter, which limits and measures, takes the blocks in file order on this thread.
    PassBlockPipeline pipeline (static_cast<int> (source.numChannels), passBlockSize);
    const PassChannelHelpers channelHelpers (meter, static_cast<int> (source.numChannels));
    std::vector<MeteringCore::UpsampledBlock> upsampled;
    upsampled.reserve (static_cast<std::size_t> (pipeline.getNumBlocks()));
    for (int i = 0; i < pipeline.getNumBlocks(); ++i)
        upsampled.emplace_back (meter);
    const auto readAndRaise = [&] (PassBlock& block)
    {
        block.start = position;
        block.fromFile = position < length;
        block.numSamples = readNextPassBlock (source, block.audio, position, tail);
        block.audio.applyGain (0, block.numSamples, gainFactor);
        if (block.numSamples == 0)
            return false;
        meter.upsampleAhead (block.numSamples, block.channels.data(), upsampled[(std::size_t) block.index]);
        return true;
    };

    const auto limitAndMeasure = [&] (PassBlock& block)
    {
        if (requests.isStopRequested())
            return false;

        workProgress = passProgress (block.start, length);
        if (block.fromFile)
        {
            // The limiter works only around the flagged places: from one second before the end of this block
            // to one block and a second after it. Elsewhere the output is the source raised by the gain.
            if (limitingAreas != nullptr)
            {
                const auto end = static_cast<unsigned long long> (block.start + block.numSamples);
                const auto windowStart = end > oneSecond ? end - oneSecond : 0;
                const auto windowEnd = windowStart + static_cast<unsigned long long> (block.numSamples) + 2 * oneSecond;
                meter.limiterActive = windowMeetsSpan (limitingAreas->areas, windowStart, windowEnd);
            }
        }
        else
        {
            meter.limiterActive = limitingAreas != nullptr;
        }

        const auto returned =
            meter.ProcessUpsampledBlock (block.numSamples, block.channels.data(), upsampled[(std::size_t) block.index]);

        // The meter hands the audio back behind its latency; the file gets exactly as many samples as the source.
        block.numToConsume = static_cast<int> (std::min<juce::int64> (returned, length - written));
        written += block.numToConsume;

        meter.updateIntegratedLoudness();
        meter.updateLoudnessRange();
        return true;
    };

    const auto write = [&fileWriter] (const PassBlock& block)
    { fileWriter.write (block.channels.data(), block.numToConsume); };

    if (!pipeline.run (readAndRaise, limitAndMeasure, write))
        return false;

    if (written != length)
        throw std::runtime_error ("The limiter gave back " + std::to_string (written) + " of " +
                                  std::to_string (length) + " samples");
    return true;
}

} // namespace kolu
