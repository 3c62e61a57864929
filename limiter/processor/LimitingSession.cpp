/*
 * Stores an engine's limiting session in a stream and reads it back under checks. write emits
 * magic, version, configuration, furthest position and the three histories in exactly the order
 * read consumes them. read throws on a foreign magic, another version, another channel count or
 * any field out of range. It returns a session only after all three histories have parsed with the
 * engine's history block size. positionAt rescales the stored position to another rate, and
 * restoreHistoriesInto copies the histories into an engine.
 */
#include "LimitingSession.h"

#include "history/BoundedStreamReader.h"

#include <cmath>
#include <stdexcept>

namespace kolu
{

void LimitingSession::write (const HistoryTruePeakBrickWallLimiter& engine, int numInputChannels,
                             juce::OutputStream& out)
{
    // Both write and read start at position zero, so the session is always the stream's first
    // bytes.
    out.setPosition (0);
    out.writeInt (magic);
    out.writeInt (version);
    out.writeFloat (engine.inputSampleRate);
    out.writeInt (engine.maxInputBlockSize);
    out.writeInt (numInputChannels);
    out.writeFloat (engine.lookAheadMs);
    out.writeFloat (engine.averagingMs);
    // The furthest position is loaded once from its atomic and stored as signed 64 bits; read
    // refuses it when negative.
    out.writeInt64 (static_cast<juce::int64> (engine.maxPosition.load()));
    writeHistoryVectorToOutpuptStream (&engine.truePeakHistory, &out);
    writeHistoryVectorToOutpuptStream (&engine.gainReductionHistory, &out);
    writeHistoryVectorToOutpuptStream (&engine.thresholdHistory, &out);
    out.flush();
}

LimitingSession LimitingSession::read (juce::InputStream& in, int numInputChannels, float expectedLookAheadMs,
                                       float expectedAveragingMs)
{
    in.setPosition (0);
    BoundedStreamReader reader (in);
    // Under 8 bytes there is no room for magic and version; such a stream, or one with another
    // magic, counts as foreign.
    if (reader.getBytesLeft() < 8 || reader.readInt32() != magic)
        BoundedStreamReader::fail();
    if (reader.readInt32() != version)
        throw std::runtime_error ("File has been saved using a different version of the software");

    LimitingSession session;
    session.sampleRate = reader.readFloat();
    session.maxInputBlockSize = reader.readInt32();
    session.numChannels = reader.readInt32();
    // The channel count is checked before the range checks so that a mismatch gets its own
    // message.
    if (session.numChannels != numInputChannels)
        throw std::runtime_error ("Session has been saved with " + std::to_string (session.numChannels) +
                                  " channels but plugin is loaded with " + std::to_string (numInputChannels) +
                                  " channels");
    session.lookAheadMs = reader.readFloat();
    session.averagingMs = reader.readFloat();
    session.maxPosition = reader.readInt64();

    // Only values this plug-in ever writes are taken; anything else is a damaged stream. The stored
    // block size is informative only (engines are built at the host's current block size).
    BoundedStreamReader::require (std::isfinite (session.sampleRate) && session.sampleRate >= minSampleRate &&
                                  session.sampleRate <= maxSampleRate);
    BoundedStreamReader::require (session.maxInputBlockSize >= 1);
    // Compared exactly: only a session written with the same look-ahead and averaging as the
    // caller expects is accepted.
    BoundedStreamReader::require (session.lookAheadMs == expectedLookAheadMs &&
                                  session.averagingMs == expectedAveragingMs);
    BoundedStreamReader::require (session.maxPosition >= 0);

    session.truePeakHistory = StoredHistory::read (reader);
    session.gainReductionHistory = StoredHistory::read (reader);
    session.thresholdHistory = StoredHistory::read (reader);
    for (const auto* history : { &session.truePeakHistory, &session.gainReductionHistory, &session.thresholdHistory })
        if (history->blockSize != HistoryTruePeakBrickWallLimiter::historyBlockValues)
            throw std::runtime_error (StoredHistory::blockSizeMismatchMessage);
    return session;
}

unsigned long long LimitingSession::positionAt (double otherSampleRate) const noexcept
{
    const auto scaled = static_cast<double> (maxPosition) * otherSampleRate / static_cast<double> (sampleRate);
    // Example: 480000 samples stored at 48000 Hz give 960000 at 96000 Hz. A scaled value of 1.8e19
    // or more, near the end of the unsigned 64-bit range, gives 0 rather than an invalid
    // conversion.
    return scaled >= 1.8e19 ? 0 : static_cast<unsigned long long> (scaled);
}

void LimitingSession::restoreHistoriesInto (HistoryTruePeakBrickWallLimiter& engine) const
{
    truePeakHistory.writeInto (engine.truePeakHistory);
    gainReductionHistory.writeInto (engine.gainReductionHistory);
    thresholdHistory.writeInto (engine.thresholdHistory);
}

} // namespace kolu
