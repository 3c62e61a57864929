#pragma once

#include "HistoryTruePeakBrickWallLimiter.h"

#include "history/HistoryStream.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kolu
{

/** The limiting session the host state carries: the engine's configuration, its furthest position
    and its three histories, so that a reopened project shows the history it had.

    Stored form (little-endian): int32 magic 0x05BFF210, int32 version 1, float32 sample rate,
    int32 block size, int32 input channel count, float32 look-ahead ms, float32 averaging ms, int64
    furthest position, then the true-peak, gain-reduction and threshold histories.

    Reading treats the stream as untrusted and changes nothing: every field is checked and the
    histories are parsed whole before the caller builds anything from them. */
struct LimitingSession
{
    static constexpr std::int32_t magic = 0x05BFF210;
    static constexpr std::int32_t version = 1;
    static constexpr float minSampleRate = 8000.0f;
    static constexpr float maxSampleRate = 768000.0f;

    float sampleRate = 48000.0f;
    std::int32_t maxInputBlockSize = 512;
    std::int32_t numChannels = 2;
    float lookAheadMs = 8.0f;
    float averagingMs = 4.0f;
    std::int64_t maxPosition = 0;
    StoredHistory truePeakHistory, gainReductionHistory, thresholdHistory;

    /** Writes the engine's session from the stream's start. [any thread but the audio thread] */
    static void write (const HistoryTruePeakBrickWallLimiter& engine, int numInputChannels, juce::OutputStream& out);

    /** Reads and checks a session from the stream's start for an instance with this many input
        channels and this engine look-ahead and averaging. std::runtime_error with the user's
        message: "File is not in the expected format" for a damaged or foreign stream, "File has
        been saved using a different version of the software", or "Session has been saved with N
        channels but plugin is loaded with M channels". [any thread] */
    static LimitingSession read (juce::InputStream& in, int numInputChannels, float expectedLookAheadMs,
                                 float expectedAveragingMs);

    /** The stored furthest position at another sample rate. [any thread] */
    unsigned long long positionAt (double otherSampleRate) const noexcept;

    /** Writes the three histories into an engine that nothing feeds yet. [message thread] */
    void restoreHistoriesInto (HistoryTruePeakBrickWallLimiter& engine) const;
};

} // namespace kolu
