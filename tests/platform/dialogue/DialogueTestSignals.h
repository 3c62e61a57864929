#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolu::test
{
/** Reads one channel of an audio file (WAV, Ogg Vorbis, ...) with the framework's readers. */
inline std::vector<float> readChannel (const juce::File& file, int channel, double& sampleRate,
                                       double startSeconds = 0.0, double lengthSeconds = -1.0)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw std::runtime_error ("Cannot read " + file.getFullPathName().toStdString());

    sampleRate = reader->sampleRate;
    const auto start = static_cast<juce::int64> (startSeconds * sampleRate);
    auto length = reader->lengthInSamples - start;
    if (lengthSeconds >= 0.0)
        length = std::min (length, static_cast<juce::int64> (lengthSeconds * sampleRate));
    if (length <= 0)
        throw std::runtime_error ("Nothing to read in " + file.getFullPathName().toStdString());

    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (length));
    reader->read (&buffer, 0, static_cast<int> (length), start, true, true);
    const int source = std::min (channel, buffer.getNumChannels() - 1);
    return { buffer.getReadPointer (source), buffer.getReadPointer (source) + length };
}

/** Runs a program with an argument vector (no shell) and fails loudly when it does not succeed. */
inline void runProgram (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (!process.start (arguments) || !process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        throw std::runtime_error ("Failed: " + arguments.joinIntoString (" ").toStdString());
}

/** Speech synthesised by espeak-ng and converted to the given rate by sox, peak-normalised. */
inline std::vector<float> synthesiseSpeech (const juce::File& folder, const juce::String& text,
                                            const juce::String& voice, int wordsPerMinute, int sampleRate, double peak)
{
    const auto spoken = folder.getNonexistentChildFile ("spoken", ".wav");
    const auto converted = folder.getNonexistentChildFile ("converted", ".wav");
    runProgram (
        { "espeak-ng", "-v", voice, "-s", juce::String (wordsPerMinute), "-w", spoken.getFullPathName(), text });
    runProgram ({ "sox", spoken.getFullPathName(), "-r", juce::String (sampleRate), converted.getFullPathName() });

    double rate = 0.0;
    auto samples = readChannel (converted, 0, rate);
    float maxAbs = 1.0e-9f;
    for (float s : samples)
        maxAbs = std::max (maxAbs, std::abs (s));
    for (auto& s : samples)
        s = static_cast<float> (s * peak / maxAbs);
    return samples;
}

/** A span of samples, end exclusive. */
struct Span
{
    std::size_t start = 0;
    std::size_t end = 0;
};

/** The span from the first to the last sample above the threshold, or an empty span. */
inline Span findAudibleSpan (const std::vector<float>& samples, float threshold)
{
    Span span;
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (std::abs (samples[i]) > threshold)
        {
            first = std::min (first, i);
            last = i;
        }
    }
    if (first < samples.size())
        span = { first, last + 1 };
    return span;
}

} // namespace kolu::test
