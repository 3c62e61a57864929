#include "SpeechDetector.h"

#include "DialogueIntelligence.h"
#include "VoiceActivityEngine.h"

#include <cmath>

namespace kolu::dialogue
{
bool SpeechDetector::supports (int sampleRate, int blockLength) noexcept
{
    return RateConverter::supports (sampleRate) && blockLength == sampleRate / SpeechMusicDiscriminator::frameRateHz;
}

void SpeechDetector::prepare (int sampleRate, int blockLength_, VoiceActivityEngine& engine_) noexcept
{
    engine = &engine_;
    blockLength = blockLength_;

    // The caller delays the audio by int(delay * rate / 1000) samples; the verdict concerns the audio
    // that many samples back, which straddles the frame lookAheadFrames back and the one before it.
    const auto delaySamples = static_cast<int> (static_cast<float> (DI_DECISION_DELAY_MS) * sampleRate / 1000.0f);
    lookAheadFrames = delaySamples / blockLength;
    previousVerdict = false;

    converter.prepare (sampleRate);
    fluxMeter.prepare (RateConverter::outputRate);
    discriminator.prepare (lookAheadFrames);
    analysisSamples.fill (0.0f);
    marker = preparedMarker;
}

int SpeechDetector::process (const float* samples, int n) noexcept
{
    if (n != blockLength || samples == nullptr)
        return DI_BAD_BLOCK_LENGTH;

    const int converted = converter.process (samples, n, analysisSamples.data());

    double sumOfSquares = 0.0;
    for (int i = 0; i < converted; ++i)
        sumOfSquares += static_cast<double> (analysisSamples[static_cast<std::size_t> (i)]) *
                        analysisSamples[static_cast<std::size_t> (i)];

    // Level cues follow the band that carries the syllables, where music's bass and cymbals do not
    // fill the pauses between words.
    const double meanSquare = converted > 0 ? sumOfSquares / converted : 0.0;
    const auto spectrum =
        fluxMeter.process (analysisSamples.data(), converted, meanSquare > SpeechMusicDiscriminator::silentEnergy);
    FrameFeatures frame;
    frame.energy = spectrum.speechBandEnergy;
    frame.flux = spectrum.flux;
    for (int start = 0; start + VoiceActivityEngine::frameLength <= converted;
         start += VoiceActivityEngine::frameLength)
        frame.voice = engine->isVoice (analysisSamples.data() + start) || frame.voice;

    // The delayed audio also reaches into the frame judged on the previous call.
    const bool verdict = discriminator.push (frame);
    const bool dialogue = verdict || previousVerdict;
    previousVerdict = verdict;
    return dialogue ? 1 : 0;
}

} // namespace kolu::dialogue
