/*
 * Parses a stored session field by field in the order writeMeteringSession emits them, checking
 * each value as soon as it is read, so the first damaged field stops the load. Small helpers read
 * the preset, limiter, warning bounds, span lists, distributions and gate sums.
 * readMeteringSession calls them in stream order and fills one MeteringSession record. Every
 * position check depends on the sample rate, so the rate is read and range-checked before any
 * position. Nothing outside the returned record changes, so a failure leaves the caller's state as
 * it was.
 */
#include "session/MeteringSessionReader.h"

#include "gating/LoudnessDistribution.h"
#include "history/BoundedStreamReader.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace kolu
{

namespace
{
using Reader = BoundedStreamReader;

// Upper bounds on counts read from the stream, so that a damaged count cannot ask for a huge
// allocation; the byte sizes per item let a count be weighed against the bytes left, e.g. 100
// bytes left hold at most 5 warning spans of 17 bytes.
constexpr std::int64_t maxPresetNameBytes = 64 * 1024;
constexpr std::int64_t maxSpans = std::int64_t{ 1 } << 28;
constexpr std::int32_t maxBins = 1 << 20;
constexpr std::int64_t warningSpanBytes = 8 + 8 + 1;
constexpr std::int64_t errorSpanBytes = 8 + 8;
constexpr std::int64_t binBytes = 4 + 4;

// The histories index 20 ms intervals with an int range: a position beyond that cannot be metered on from.
constexpr std::uint64_t maxIntervalIndex = std::numeric_limits<std::int32_t>::max() - 1;

// Samples in one 20 ms interval, truncated: 48000 Hz gives 960 and 44100 Hz gives 882. Only called
// after the rate is checked to be at least 8000 Hz, so the result is at least 160 and never zero.
std::uint64_t samplesPerInterval (float sampleRate)
{
    return static_cast<std::uint64_t> (static_cast<double> (sampleRate) * 20.0 / 1000.0);
}

// True when the interval that holds position is below maxIntervalIndex; at 48000 Hz that allows
// positions up to about 2.06e12 samples (2147483646 intervals of 960).
bool positionFits (std::uint64_t position, float sampleRate)
{
    return position / samplesPerInterval (sampleRate) < maxIntervalIndex;
}

MeterPreset readPreset (Reader& reader)
{
    MeterPreset preset;
    preset.Name = reader.readString (maxPresetNameBytes);
    preset.IsFactoryPreset = reader.readBool();
    preset.Category = reader.readInt32();
    preset.IntegratedGatingType = reader.readInt32();
    preset.TargetIntegratedLoudness = reader.readFloat();
    preset.UpperIntegratedLoudnessToleranceLimit = reader.readFloat();
    preset.LowerIntegratedLoudnessToleranceLimit = reader.readFloat();
    preset.MaxTruePeak = reader.readFloat();
    // Not part of the stream: set to +infinity here, and presetToMeter gives a preset that matches
    // its factory preset that preset's limit again.
    preset.ShortTermLoudnessLimit = std::numeric_limits<float>::infinity();
    preset.FullScaleLoudnessUnit = reader.readInt32();
    preset.LoudnessUnit = reader.readInt32();
    preset.FilterType = reader.readInt32();
    preset.UseDialogueGating = reader.readBool();
    return preset;
}

LimiterConfiguration readLimiter (Reader& reader)
{
    LimiterConfiguration limiter;
    limiter.IsEnabled = true;
    limiter.IsActive = reader.readBool();
    limiter.LookAheadMs = reader.readFloat();
    limiter.AveragingMs = reader.readFloat();
    limiter.CeilingDb = reader.readFloat();
    // Only the three float settings are checked, and only for being finite; the active flag can be
    // any bool.
    Reader::require (std::isfinite (limiter.LookAheadMs) && std::isfinite (limiter.AveragingMs) &&
                     std::isfinite (limiter.CeilingDb));
    return limiter;
}

WarningSettings readWarnings (Reader& reader)
{
    WarningSettings warnings;
    // The bounds must be read in exactly the order writeMeteringSession writes them; each float is
    // taken as stored, without a range check.
    for (auto* bound : { &warnings.MinLRA, &warnings.MaxLRA, &warnings.MinRMS, &warnings.MaxRMS,
                         &warnings.MinMomentaryLoudness, &warnings.MaxMomentaryLoudness, &warnings.MinShortTermLoudness,
                         &warnings.MaxShortTermLoudness, &warnings.MaxTruePeak })
        *bound = reader.readFloat();
    return warnings;
}

std::list<MarkedArea> readSpans (Reader& reader, bool withFlag, float sampleRate)
{
    // A warning span takes 17 bytes (two uint64 and a flag) and an error span 16, which is what
    // the count is weighed against.
    const auto count = reader.readCount64 (maxSpans, withFlag ? warningSpanBytes : errorSpanBytes);
    std::list<MarkedArea> spans;
    for (std::int64_t i = 0; i < count; ++i)
    {
        MarkedArea span;
        span.start = reader.readUInt64();
        span.end = reader.readUInt64();
        // Error spans have no flag in the stream and are always restored as above.
        span.isAbove = withFlag ? reader.readBool() : true;
        // Checking only end is enough because start <= end is required too, so start can never lie
        // further out than end.
        Reader::require (span.start <= span.end && positionFits (span.end, sampleRate));
        spans.push_back (span);
    }
    return spans;
}

std::map<int, int> readDistribution (Reader& reader)
{
    const auto count = reader.readCount32 (maxBins, binBytes);
    std::map<int, int> histogram;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto bin = reader.readInt32();
        const auto binCount = reader.readInt32();
        // A negative count cannot come from the meter and would subtract from the gate's sums.
        Reader::require (binCount >= 0);
        // A bin that no recordable loudness maps to is rejected, so every restored bin lies in the
        // range the distribution itself records.
        Reader::require (
            LoudnessDistribution::isRecordable (static_cast<float> (LoudnessDistribution::getBinLoudness (bin))));
        histogram[bin] = binCount; // a repeated bin overwrites, as the meter's own map would
    }

    // The gates sum bin counts in an int.
    std::int64_t total = 0;
    for (const auto& [bin, binCount] : histogram)
        total += binCount;
    // Two bins of 2^30 each sum to 2^31, above the int32 maximum, so the stream is rejected even
    // though each count fits on its own.
    Reader::require (total < std::numeric_limits<std::int32_t>::max());
    return histogram;
}

void readGate (Reader& reader, float& powerSum, std::int32_t& count)
{
    powerSum = reader.readFloat();
    count = reader.readInt32();
    // Checked after both fields are read; a zero count with a positive sum is accepted.
    Reader::require (std::isfinite (powerSum) && powerSum >= 0.0f && count >= 0);
}
} // namespace

// Equal rates return the position unchanged; otherwise it is scaled in long double and rounded,
// e.g. 96000 at 48000 Hz becomes 88200 at 44100 Hz, and 1 becomes 1 (0.91875 rounds up).
std::uint64_t MeteringSession::positionAt (std::uint64_t storedPosition, float rate) const noexcept
{
    if (rate == sampleRate)
        return storedPosition;
    const auto scaled = std::round (static_cast<long double> (storedPosition) * static_cast<long double> (rate) /
                                    static_cast<long double> (sampleRate));
    return static_cast<std::uint64_t> (scaled);
}

MeteringSession readMeteringSession (juce::InputStream& in, int currentInputChannels)
{
    Reader reader (in);
    MeteringSession session;

    // A stream shorter than the magic number, or one that starts with any other value, gives the
    // format message.
    if (reader.getBytesLeft() < 4 || reader.readInt32() != MeteringSession::magicNumber)
        Reader::fail();
    // With the magic right, fewer than four bytes left or any version but 5 gives the version
    // message instead of the format message.
    if (reader.getBytesLeft() < 4 || reader.readInt32() != MeteringSession::currentVersion)
        throw std::runtime_error ("File has been saved using a different version of the software");

    session.sampleRate = reader.readFloat();
    session.numInputChannels = reader.readInt32();
    // The channel check comes before the rate check, so a session for another channel count
    // reports the channel message even when its rate is out of range too.
    if (session.numInputChannels != currentInputChannels)
        throw std::runtime_error ("Session has been saved with " + std::to_string (session.numInputChannels) +
                                  " channels but plugin is loaded with " + std::to_string (currentInputChannels) +
                                  " channels");
    // Must come before any positionFits call, which divides by the samples in a 20 ms interval at
    // this rate.
    Reader::require (std::isfinite (session.sampleRate) && session.sampleRate >= 8000.0f &&
                     session.sampleRate <= 768000.0f);

    session.preset = readPreset (reader);
    session.limiter = readLimiter (reader);
    session.warnings = readWarnings (reader);
    session.integratedLoudness = reader.readFloat();
    session.loudnessRange = reader.readFloat();
    session.rmsFrameLengthMs = reader.readInt32();
    // Accepted values run 100, 200, … 10000 ms; 150 or 0 count as damage.
    Reader::require (session.rmsFrameLengthMs >= 100 && session.rmsFrameLengthMs <= 10000 &&
                     session.rmsFrameLengthMs % 100 == 0);
    session.integratedLoudnessState = reader.readInt32();
    session.loudnessRangeState = reader.readInt32();
    session.maxPosition = reader.readUInt64();
    Reader::require (positionFits (session.maxPosition, session.sampleRate));
    session.shortTermValueCount = reader.readInt32();
    Reader::require (session.shortTermValueCount >= 0);
    const auto layout = reader.readInt32();
    // The cast alone would accept any int; the lookup requires it to name exactly one known
    // configuration.
    Reader::require (
        ChannelConfiguration::AllChannelConfigurations.count (static_cast<ChannelConfigurationType> (layout)) == 1);
    session.channelConfigurationType = static_cast<ChannelConfigurationType> (layout);

    for (auto* history : { &session.accumulatedPowerHistory, &session.shortTermHistory, &session.momentaryHistory,
                           &session.truePeakHistory, &session.gainReductionHistory, &session.rmsHistory })
        *history = StoredHistory::read (reader);

    // The boolean picks the span form: warning lists carry the above flag, error lists do not.
    for (auto* spans :
         { &session.shortTermWarnings, &session.momentaryWarnings, &session.truePeakWarnings, &session.rmsWarnings })
        *spans = readSpans (reader, true, session.sampleRate);
    for (auto* spans : { &session.truePeakErrors, &session.shortTermErrors })
        *spans = readSpans (reader, false, session.sampleRate);

    session.momentaryDistribution = readDistribution (reader);
    session.shortTermDistribution = readDistribution (reader);

    // The integrated gate is paired with the momentary distribution and the range gate with the
    // short-term one, as the writer pairs them.
    readGate (reader, session.integratedPowerSum, session.integratedCount);
    readGate (reader, session.loudnessRangePowerSum, session.loudnessRangeCount);
    // Bytes after the last gate are not looked at here; a caller that needs the stream to end
    // exactly there tests that itself.
    return session;
}

} // namespace kolu
