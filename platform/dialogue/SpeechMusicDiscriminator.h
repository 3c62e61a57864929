#pragma once

#include "FrameFeatures.h"

#include <array>
#include <cstdint>

namespace kolu::dialogue
{
/** Tells speech from music, noise and steady sounds over a window of 20 ms frames.

    The classic cues: speech is a string of syllables, so its level rises and falls at 2 to 8 Hz and
    drops between words (many frames well below the window's mean level), and its spectrum keeps
    changing shape. Music, noise and tones are steadier in level and shape. A frame is dialogue
    when the voice activity engine heard voice around it and the window centred on it looks like
    speech; a short hangover keeps gated spans steady. The window reaches into the frames that
    arrived after the judged one, which the caller's decision delay makes available. */
class SpeechMusicDiscriminator
{
public:
    static constexpr int frameRateHz = 50;
    static constexpr int halfWindowFrames = frameRateHz;      // one second either side
    static constexpr int voiceReachFrames = frameRateHz / 10; // voice within 100 ms counts
    static constexpr int hangoverFrames = frameRateHz / 5;    // dialogue persists for 200 ms
    static constexpr int windowFrames = 2 * halfWindowFrames + 1;
    static constexpr int capacity = 256; // frames of history, a power of two

    // Frames quieter than this mean square (about the loudness gate's absolute floor of -70 dB) have
    // no level or spectral shape of their own.
    static constexpr float silentEnergy = 1.0e-7f;

    /** Forgets every frame; the judged frame lies lookAheadFrames behind the newest. [any thread] */
    void prepare (int lookAheadFrames) noexcept;

    /** Adds the newest frame and returns the verdict on the frame lookAheadFrames before it; frames
        before the start of the stream are silent and never dialogue. [processing thread] */
    bool push (const FrameFeatures& newest) noexcept;

    /** The cues of the window centred on the frame `age` frames before the newest. [processing thread] */
    WindowFeatures measureWindow (int age) const noexcept;

    /** True when the cues of a window say speech. [any thread] */
    static bool looksLikeSpeech (const WindowFeatures& features) noexcept;

private:
    const FrameFeatures& frameAtAge (int age) const noexcept;
    bool voiceNear (int age) const noexcept;

    std::array<FrameFeatures, capacity> frames{};
    std::array<double, windowFrames> cosines{};
    std::array<double, windowFrames> sines{};
    std::int64_t framesSeen = 0;
    int lookAhead = 0;
    int hangoverLeft = 0;
};

} // namespace kolu::dialogue
