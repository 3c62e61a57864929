#pragma once

#include "RateConverter.h"
#include "SpectralFluxMeter.h"
#include "SpeechMusicDiscriminator.h"

#include <array>
#include <cstdint>

namespace kolu::dialogue
{
class VoiceActivityEngine;

/** One channel's speech detector, built in place inside a caller's state block.

    Each 20 ms block is converted to the analysis rate, measured (level, spectral flux), given to the
    voice activity engine in 10 ms frames, and added to the discriminator's history. The verdict
    returned concerns the audio the caller's decision delay holds back: that audio spans parts of two
    of our frames, and it is dialogue when either of them is. All members are fixed-size, so the
    detector is trivially destructible and holds nothing but the engine pointer outside the block. */
class SpeechDetector
{
public:
    /** True for the rates and block lengths the detector accepts. [any thread] */
    static bool supports (int sampleRate, int blockLength) noexcept;

    /** Prepares every member for a new stream; the engine is owned elsewhere and reset by the caller.
        [any thread, not the audio thread] */
    void prepare (int sampleRate, int blockLength, VoiceActivityEngine& engine) noexcept;

    /** 1 for dialogue in the delayed audio, 0 for none, DI_BAD_BLOCK_LENGTH for a block of the wrong
        length. [processing thread] */
    int process (const float* samples, int n) noexcept;

    /** True between prepare and forget; a cheap guard against blocks that were never prepared. [any thread] */
    bool isPrepared() const noexcept { return marker == preparedMarker; }

    /** Marks the block unprepared. [any thread] */
    void forget() noexcept { marker = 0; }

private:
    static constexpr std::uint64_t preparedMarker = 0x4b6f6c7544657431ull;
    static constexpr int analysisBlock = RateConverter::outputRate / SpeechMusicDiscriminator::frameRateHz;

    std::uint64_t marker = 0;
    VoiceActivityEngine* engine = nullptr;
    int blockLength = 0;
    int lookAheadFrames = 0;
    bool previousVerdict = false;
    RateConverter converter;
    SpectralFluxMeter fluxMeter;
    SpeechMusicDiscriminator discriminator;
    std::array<float, analysisBlock + 1> analysisSamples{};
};

} // namespace kolu::dialogue
