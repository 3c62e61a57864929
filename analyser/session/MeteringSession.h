#pragma once

#include "areas/MarkedArea.h"
#include "history/HistoryStream.h"
#include "meter/MeteringCore.h"
#include "presets/ChannelConfiguration.h"
#include "presets/MeterPreset.h"

#include <cstdint>
#include <list>
#include <map>

namespace kolu
{

/** A whole metering session as stored (version 5), parsed and checked but not yet applied: loading parses and
    checks the entire stream into this record before it builds anything, so a damaged stream changes nothing.

    Stream layout, little-endian: int32 magic, int32 version, float sample rate, int32 input channels, the
    preset (name, factory flag, category, gating type, four floats, three ints, dialogue flag), the limiter
    (active flag, look-ahead, averaging, ceiling), nine warning bounds, float integrated loudness and loudness
    range, int32 RMS frame length, int32 integrated and range states, int64 furthest position, int32 short-term
    count, int32 channel layout, six history streams (accumulated power, short-term, momentary, true peak, gain
    reduction, RMS), four warning span lists (int64 count; per span uint64 start, uint64 end, bool above), two
    error span lists (int64 count; uint64 start, uint64 end), two distributions (int32 bins; int32 bin, int32
    count), and the power sum (float) and count (int32) of the integrated and of the range gate. */
struct MeteringSession
{
    static constexpr std::int32_t magicNumber = 0x09D06139;
    static constexpr std::int32_t currentVersion = 5;

    float sampleRate = 48000.0f; // the rate every stored position is counted at
    std::int32_t numInputChannels = 0;
    MeterPreset preset;           // ShortTermLoudnessLimit is not stored: +infinity (see meterSettingsFor)
    LimiterConfiguration limiter; // IsEnabled is not stored: a session meter always has its limiter
    WarningSettings warnings;
    float integratedLoudness = 0.0f; // stored for reference only: loading recomputes it
    float loudnessRange = 0.0f;      // as above
    std::int32_t rmsFrameLengthMs = 0;
    std::int32_t integratedLoudnessState = 2; // as above
    std::int32_t loudnessRangeState = 2;      // as above
    std::uint64_t maxPosition = 0;
    std::int32_t shortTermValueCount = 0;
    ChannelConfigurationType channelConfigurationType = Stereo;

    StoredHistory accumulatedPowerHistory, shortTermHistory, momentaryHistory, truePeakHistory, gainReductionHistory,
        rmsHistory;

    std::list<MarkedArea> shortTermWarnings, momentaryWarnings, truePeakWarnings, rmsWarnings;
    std::list<MarkedArea> truePeakErrors, shortTermErrors;

    std::map<int, int> momentaryDistribution, shortTermDistribution;

    float integratedPowerSum = 0.0f;
    std::int32_t integratedCount = 0;
    float loudnessRangePowerSum = 0.0f;
    std::int32_t loudnessRangeCount = 0;

    /** A stored position counted at another rate: scaled and rounded to the nearest sample. [any thread] */
    std::uint64_t positionAt (std::uint64_t storedPosition, float rate) const noexcept;
};

} // namespace kolu
