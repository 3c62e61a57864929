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

/** The loudness weighting (high shelf and high pass of ITU-R BS.1770) applied to a signal: the
    meter gives its speech detector the weighted signal, so the tests do too. Coefficients from the
    filters' analogue prototypes, bilinear-transformed for the rate. */
inline std::vector<float> applyLoudnessWeighting (const std::vector<float>& input, double sampleRate)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    const double shelfFrequency = 1681.974450955533, shelfGainDb = 3.999843853973347, shelfQ = 0.7071752369554196;
    double k = std::tan (juce::MathConstants<double>::pi * shelfFrequency / sampleRate);
    const double vh = std::pow (10.0, shelfGainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    double a0 = 1.0 + k / shelfQ + k * k;
    Biquad shelf{ (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / shelfQ + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / shelfQ + k * k) / a0 };

    const double highPassFrequency = 38.13547087602444, highPassQ = 0.5003270373238773;
    k = std::tan (juce::MathConstants<double>::pi * highPassFrequency / sampleRate);
    a0 = 1.0 + k / highPassQ + k * k;
    Biquad highPass{ 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / highPassQ + k * k) / a0 };

    std::vector<float> output (input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i] = static_cast<float> (highPass.process (shelf.process (input[i])));
    return output;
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
