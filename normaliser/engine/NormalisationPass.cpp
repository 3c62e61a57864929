// The normalisation pass of LoudnessMeterWorker: the decision whether limiting is needed, the gain search and
// the final pass that applies gain and limiting, measures the result and writes it.
#include "LoudnessMeterWorker.h"

#include "ExpectedLoudness.h"
#include "GainSearch.h"
#include "GainSearchStep.h"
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
#include <optional>
#include <stdexcept>

namespace kolu
{

namespace
{
// The plain gain is nudged until the expected loudness is this close to the target.
constexpr float plainGainPrecisionLu = 0.001f;

// Integrated loudness is read from 0.1-LU bins, so a steady signal reads on that grid and a file whose true loudness
// lies a hair from the target can read half a bin off it. A written file is accepted within one bin of the target
// (with room for the float arithmetic of the reading): a finer check would refuse files the meter cannot tell apart
// from ones on target.
constexpr float writtenFileToleranceLu = 0.1f + 1.0e-4f;

// Times a file normalised with plain gain is written again with its gain corrected by what it missed.
constexpr int plainGainCorrections = 3;

bool isWithinTolerance (float measured, float target) { return std::abs (measured - target) <= writtenFileToleranceLu; }
} // namespace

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
    // Everything below works from the preset the file was analysed with, never from the settings file, which the
    // user or the analyser plug-in may have changed since.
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

    // The plain gain T − I, nudged where the output's gates count what the analysis did not: a quiet source raised
    // by many dB has near-silent stretches that pass the absolute gate once raised, and they lower the relative
    // gate of the written file.
    auto plainGainDb = target - loudness;
    for (int step = 0; step < 4; ++step)
    {
        const auto expected = expectedIntegratedLoudness (analysis, plainGainDb);
        if (!std::isfinite (expected) || std::abs (expected - target) < plainGainPrecisionLu)
            break;
        plainGainDb += target - expected;
    }

    needsTruePeakLimiting = plainGainDb + maxTruePeak > truePeakLimit;
    const auto limiting = normalisationLimiter (needsTruePeakLimiting, truePeakLimit);
    // The output file is made now, so that a source the writers cannot hold is refused before any work.
    juce::String extension;
    auto& format = NormalisedFileWriter::chooseFormat (writerFormats, inputFile, extension);
    const auto file = outputFolder.getNonexistentChildFile (inputFile.getFileNameWithoutExtension(), extension, true);
    auto newWriter = std::make_unique<NormalisedFileWriter> (file, format, *reader);
    const auto grid = newWriter->getSampleGrid();
    // An integer file clips every sample above full scale, so a limit above 0 dBTP would be met only on paper.
    if (!grid.isFloatingPoint() && truePeakLimit > 0.0f)
        throw std::runtime_error (("A true-peak limit of " + juce::String (truePeakLimit, 1) +
                                   " dBTP lies above full scale, which a " + juce::String (grid.getBitsPerSample()) +
                                   "-bit file cannot hold without clipping: choose a limit of 0 dBTP or lower")
                                      .toStdString());

    // The output meter measures the audio as the file will hold it, rounded and clipped to its sample format.
    outputMeter = std::make_unique<SingleThreadedLoudnessMeter> (
        limiting, analysis.sampleRate, passBlockSize, ChannelConfiguration (analysisLayout), analysis.preset,
        analysis.warningSettings, analysis.RmsFrameLengthMs, speechDetectorCalls());
    outputMeter->setOutputSampleGrid (grid);
    writer = std::move (newWriter);
    outputFile = file;

    // The search starts from T − I itself, the gain "Use Values" keeps when the user ends its first pass.
    currentGainDb = needsTruePeakLimiting ? target - loudness : plainGainDb;
    resultLoudness = needsTruePeakLimiting ? std::numeric_limits<float>::infinity()
                                           : expectedIntegratedLoudness (analysis, plainGainDb);
    passCount = 0;
    writingPassCount = 0;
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
    const auto target = analysis.preset.TargetIntegratedLoudness;

    std::optional<GainSearch> search;
    std::optional<GainSearchStep> plainCorrection; // the plain gain's steps, where the written file misses
    bool gainChosenByUser = false;
    if (needsTruePeakLimiting)
    {
        postStatus (INTELLIGENCE_START);
        workPhase = 2;
        workProgress = 0.2f;
        const GainSearchSetup setup{ inputFile,
                                     { analysis.preset, analysis.warningSettings },
                                     analysisLayout,
                                     analysis.RmsFrameLengthMs,
                                     target,
                                     analysis.preset.MaxTruePeak,
                                     static_cast<unsigned long long> (reader->lengthInSamples) };
        search.emplace (analysis, setup, requests,
                        GainSearchState{ passCount, currentGainDb, resultLoudness, workProgress }, gainSearchThreads,
                        engineLineListener);
        const auto outcome = search->run();
        if (outcome == GainSearch::Outcome::stopped)
            return;
        gainChosenByUser = outcome == GainSearch::Outcome::acceptedByUser;
        postStatus (INTELLIGENCE_END);
    }

    workPhase = 1;
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();
    if (engineLineListener)
        engineLineListener ("Time since calculation started: " + juce::String (seconds));

    while (true)
    {
        std::unique_ptr<WarningAreas> limitingAreas;
        if (needsTruePeakLimiting)
            limitingAreas = flagTruePeakAreas (analysis.truePeakHistory, analysis.preset.MaxTruePeak - currentGainDb);
        if (!writeNormalisedFile (*fileWriter, limitingAreas.get()))
            return;

        // The written file is measured as it is written. Where it misses the target after all, it is not
        // reported as normalised: the gain is corrected by what was measured (the search goes on from there where
        // there is one) and the file is written again.
        const auto measured = outputMeter->integratedLoudness.load();
        if (gainChosenByUser || isWithinTolerance (measured, target))
            break;
        const auto missedTarget = [&]
        {
            return std::runtime_error ("The normalised file measures " + juce::String (measured, 2).toStdString() +
                                       " LUFS, not the target of " + juce::String (target, 1).toStdString() + " LUFS");
        };
        if (!search.has_value())
        {
            // Plain gain moves the loudness by about the gain itself, less where a part of what is measured does not
            // follow it (the rounding of a coarse sample format): the search's step rule takes the slope from the
            // writings so far. The gain stays plain only while the peaks stay within the limit, which is what made
            // the limiter unnecessary.
            if (writingPassCount.load() > plainGainCorrections || !std::isfinite (measured))
                throw missedTarget();
            if (!plainCorrection.has_value())
                plainCorrection.emplace (target, writtenFileToleranceLu);
            const auto step = plainCorrection->next (currentGainDb.load(), measured);
            const auto corrected = step.gainDb;
            const auto sourcePeak = analysis.truePeakHistory.GetMaxValue();
            const bool peaksFit = !std::isfinite (sourcePeak) || corrected + sourcePeak <= analysis.preset.MaxTruePeak;
            if (!step.reachable || !peaksFit)
                throw missedTarget();
            currentGainDb = corrected;
            resultLoudness = target;
            fileWriter = startWritingAgain (std::move (fileWriter));
            continue;
        }
        workPhase = 2;
        const auto outcome = search->continueAfterWriting (currentGainDb, measured);
        if (outcome == GainSearch::Outcome::stopped)
            return;
        gainChosenByUser = outcome == GainSearch::Outcome::acceptedByUser;
        workPhase = 1;
        fileWriter = startWritingAgain (std::move (fileWriter));
    }

    fileWriter->finish();
    workProgress = 1.0f;
    setFinalStatus (NORMALISED);
}

std::unique_ptr<NormalisedFileWriter> LoudnessMeterWorker::startWritingAgain (std::unique_ptr<NormalisedFileWriter> old)
{
    // The unfinished file is deleted with its writer and made anew; the output meter goes back to the start of
    // the file, where every value it writes replaces the one before.
    const auto file = old->getFile();
    old.reset();
    juce::String extension;
    auto& format = NormalisedFileWriter::chooseFormat (writerFormats, inputFile, extension);
    auto fresh = std::make_unique<NormalisedFileWriter> (file, format, *reader);
    outputMeter->SetCurrentProcessBlockPosition (0);
    return fresh;
}

bool LoudnessMeterWorker::writeNormalisedFile (NormalisedFileWriter& fileWriter, const WarningAreas* limitingAreas)
{
    auto& meter = *outputMeter;
    auto& source = *reader;
    const auto length = source.lengthInSamples;
    auto tail = static_cast<juce::int64> (meter.getTailLengthInSamples());
    const auto gainFactor = static_cast<float> (std::pow (10.0, currentGainDb.load() / 20.0));
    juce::int64 position = 0;
    juce::int64 written = 0;

    workProgress = 0.0f;
    ++writingPassCount;

    // Reading, raising by the gain and oversampling run ahead, and writing behind, on threads of their own; the
    // meter, which limits and measures, takes the blocks in file order on this thread.
    std::optional<PassLimiting> limiting;
    if (limitingAreas != nullptr)
        limiting.emplace (limitingAreas->areas, static_cast<unsigned long long> (length),
                          static_cast<unsigned long long> (source.sampleRate), passBlockSize);
    PassBlockPipeline pipeline (static_cast<int> (source.numChannels), passBlockSize);
    const PassChannelHelpers channelHelpers (meter, static_cast<int> (source.numChannels));
    std::vector<MeteringCore::UpsampledBlock> upsampled;
    upsampled.reserve (static_cast<std::size_t> (pipeline.getNumBlocks()));
    for (int i = 0; i < pipeline.getNumBlocks(); ++i)
        upsampled.emplace_back (meter);
    const auto readAndRaise = [&] (PassBlock& block)
    {
        block.start = position;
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
        // The limiter works only around the flagged places; elsewhere the output is the source raised by the gain.
        meter.limiterActive =
            limiting.has_value() && limiting->limitsAt (static_cast<unsigned long long> (block.start));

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
