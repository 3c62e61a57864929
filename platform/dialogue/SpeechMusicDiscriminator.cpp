#include "SpeechMusicDiscriminator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolu::dialogue
{
namespace
{
constexpr int windowFrames = SpeechMusicDiscriminator::windowFrames;

// The envelope is not followed further than this below the window's loudest frame.
constexpr double envelopeRangeDb = 40.0;

constexpr double syllabicLowHz = 2.0;
constexpr double syllabicHighHz = 8.0;

double toDecibels (double energy) noexcept
{
    return 10.0 * std::log10 (std::max (energy, static_cast<double> (SpeechMusicDiscriminator::silentEnergy)));
}
} // namespace

void SpeechMusicDiscriminator::prepare (int lookAheadFrames) noexcept
{
    frames.fill (FrameFeatures{});
    framesSeen = 0;
    lookAhead = std::clamp (lookAheadFrames, halfWindowFrames, capacity - halfWindowFrames - 1);
    hangoverLeft = 0;

    for (int i = 0; i < windowFrames; ++i)
    {
        const double angle = 2.0 * std::numbers::pi * i / windowFrames;
        cosines[static_cast<std::size_t> (i)] = std::cos (angle);
        sines[static_cast<std::size_t> (i)] = std::sin (angle);
    }
}

const FrameFeatures& SpeechMusicDiscriminator::frameAtAge (int age) const noexcept
{
    static const FrameFeatures silence{};
    if (age < 0 || age >= framesSeen)
        return silence;
    return frames[static_cast<std::size_t> ((framesSeen - 1 - age) & (capacity - 1))];
}

bool SpeechMusicDiscriminator::voiceNear (int age) const noexcept
{
    for (int offset = -voiceReachFrames; offset <= voiceReachFrames; ++offset)
        if (frameAtAge (age + offset).voice)
            return true;
    return false;
}

bool SpeechMusicDiscriminator::push (const FrameFeatures& newest) noexcept
{
    frames[static_cast<std::size_t> (framesSeen & (capacity - 1))] = newest;
    ++framesSeen;

    if (framesSeen <= lookAhead)
        return false;

    if (voiceNear (lookAhead) && looksLikeSpeech (measureWindow (lookAhead)))
    {
        hangoverLeft = hangoverFrames;
        return true;
    }

    if (hangoverLeft > 0)
    {
        --hangoverLeft;
        return true;
    }
    return false;
}

WindowFeatures SpeechMusicDiscriminator::measureWindow (int age) const noexcept
{
    std::array<double, windowFrames> envelopeDb{};
    double sumOfRms = 0.0, loudestDb = toDecibels (0.0), sumOfFlux = 0.0;
    int fluxFrames = 0, voiceFrames = 0;
    WindowFeatures features;

    for (int i = 0; i < windowFrames; ++i)
    {
        // Oldest first, so that the envelope runs forward in time.
        const auto& frame = frameAtAge (age + halfWindowFrames - i);
        sumOfRms += std::sqrt (static_cast<double> (frame.energy));
        envelopeDb[static_cast<std::size_t> (i)] = toDecibels (frame.energy);
        loudestDb = std::max (loudestDb, envelopeDb[static_cast<std::size_t> (i)]);
        if (frame.flux >= 0.0f)
        {
            sumOfFlux += frame.flux;
            ++fluxFrames;
        }
        voiceFrames += frame.voice ? 1 : 0;
    }

    features.voiceShare = static_cast<float> (voiceFrames) / windowFrames;
    features.meanFlux = fluxFrames > 0 ? static_cast<float> (sumOfFlux / fluxFrames) : 0.0f;

    const double halfMeanRms = 0.5 * sumOfRms / windowFrames;
    int lowFrames = 0;
    for (int i = 0; i < windowFrames; ++i)
        if (std::sqrt (static_cast<double> (frameAtAge (age + halfWindowFrames - i).energy)) < halfMeanRms)
            ++lowFrames;
    features.lowEnergyShare = static_cast<float> (lowFrames) / windowFrames;

    // The envelope's spectrum, Hann-tapered after removing its mean, split into the syllabic band
    // and everything else above DC.
    double mean = 0.0;
    for (auto& level : envelopeDb)
    {
        level = std::max (level, loudestDb - envelopeRangeDb);
        mean += level;
    }
    mean /= windowFrames;

    double taperSum = 0.0;
    for (int i = 0; i < windowFrames; ++i)
    {
        const double taper = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (i + 0.5) / windowFrames);
        envelopeDb[static_cast<std::size_t> (i)] = (envelopeDb[static_cast<std::size_t> (i)] - mean) * taper;
        taperSum += taper;
    }

    double bandPower = 0.0, totalPower = 0.0;
    for (int bin = 1; bin <= windowFrames / 2; ++bin)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < windowFrames; ++i)
        {
            const auto turn = static_cast<std::size_t> ((bin * i) % windowFrames);
            re += envelopeDb[static_cast<std::size_t> (i)] * cosines[turn];
            im -= envelopeDb[static_cast<std::size_t> (i)] * sines[turn];
        }
        const double power = re * re + im * im;
        const double frequencyHz = static_cast<double> (bin) * frameRateHz / windowFrames;
        totalPower += power;
        if (frequencyHz >= syllabicLowHz && frequencyHz <= syllabicHighHz)
            bandPower += power;
    }

    // A sinusoid of amplitude A in the envelope gives a bin of A * taperSum / 2, hence the scaling.
    features.modulationDepthDb = static_cast<float> (std::sqrt (2.0 * bandPower) / taperSum);
    features.modulationShare = totalPower > 0.0 ? static_cast<float> (bandPower / totalPower) : 0.0f;
    return features;
}

bool SpeechMusicDiscriminator::looksLikeSpeech (const WindowFeatures& features) noexcept
{
    // Measured on synthesised speech, real music, noise and tones, all loudness-weighted: speech
    // windows keep 40-60 % of their frames below half the mean level, 8-13 dB of syllabic
    // modulation and a mean flux of 0.54-0.61; music stays under about 30 %, 5 dB and rarely
    // reaches all three at once; steady sounds have none. The share of the envelope's variation at
    // syllabic rate rejects a lone step in level, such as the end of a noise.
    constexpr float minimumLowEnergyShare = 0.25f;
    constexpr float minimumModulationDepthDb = 5.5f;
    constexpr float minimumModulationShare = 0.3f;
    constexpr float minimumMeanFlux = 0.45f;
    return features.lowEnergyShare >= minimumLowEnergyShare && features.modulationDepthDb >= minimumModulationDepthDb &&
           features.modulationShare >= minimumModulationShare && features.meanFlux >= minimumMeanFlux;
}

} // namespace kolu::dialogue
