/*
 * Test helpers that meter a programme, save it, and rebuild a meter from a saved stream.
 * streamOfRecord is a second encoder that writes a parsed MeteringSession field by field in stream
 * order. meterProgramme feeds a three-part signal through a SingleThreadedLoudnessMeter in
 * 512-sample blocks, so histories, spans and distributions all get content. loadSession runs the
 * reader, buildSessionMeter and restoreMeteringSession in that order; other tests call the last
 * two separately to check each step.
 */
#include "SessionTestSupport.h"

#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionRestore.h"
#include "session/MeteringSessionWriter.h"
#include "support/Signals.h"

#include <algorithm>
#include <vector>

namespace kolu::test
{

MeterPreset sessionTestPreset()
{
    MeterPreset preset;
    preset.Name = "Session test";
    preset.Category = user;
    // Together with the tolerance limits and short-term limit, these settings give the programme's
    // loud middle something to exceed.
    preset.IntegratedGatingType = relativeGate8;
    preset.TargetIntegratedLoudness = -23.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    preset.MaxTruePeak = -2.0f; // below the limiter's ceiling, so limited peaks still open error spans
    preset.ShortTermLoudnessLimit = -20.0f;
    return preset;
}

WarningSettings sessionTestWarnings()
{
    WarningSettings warnings;
    warnings.MinLRA = 1.0f;
    warnings.MaxLRA = 15.0f;
    warnings.MinRMS = -55.0f;
    warnings.MaxRMS = -12.0f;
    warnings.MinMomentaryLoudness = -45.0f;
    warnings.MaxMomentaryLoudness = -18.0f;
    warnings.MinShortTermLoudness = -48.0f;
    warnings.MaxShortTermLoudness = -20.0f;
    warnings.MaxTruePeak = -3.0f;
    return warnings;
}

// The signal has three parts: a quiet sine, then a sine with amplitude 1.4 (above full scale),
// then a constant 0.0005. For 6 s at 48 kHz, total is 288000 samples and each third is 96000.
std::unique_ptr<SingleThreadedLoudnessMeter> meterProgramme (float sampleRate, double seconds,
                                                             ChannelConfigurationType layout)
{
    LimiterConfiguration limiter;
    limiter.IsEnabled = true;
    limiter.IsActive = true;
    limiter.LookAheadMs = 8.0f;
    limiter.AveragingMs = 4.0f;
    limiter.CeilingDb = -1.0f;
    const ChannelConfiguration channels (layout);
    auto meter = std::make_unique<SingleThreadedLoudnessMeter> (limiter, sampleRate, 512, channels, sessionTestPreset(),
                                                                sessionTestWarnings(), 300);

    const auto total = static_cast<std::size_t> (seconds * sampleRate);
    const auto third = total / 3;
    auto signal = makeSine (sampleRate, 997.0, 0.03, total);
    const auto hot = makeSine (sampleRate, 997.0, 1.4, total); // limited to the ceiling
    // Only the middle third of the hot sine replaces the quiet one.
    std::copy (hot.begin() + static_cast<long> (third), hot.begin() + static_cast<long> (2 * third),
               signal.begin() + static_cast<long> (third));
    // A near-silent constant for the last third, so the readings fall after the loud part.
    std::fill (signal.begin() + static_cast<long> (2 * third), signal.end(), 0.0005f);

    const auto numChannels = channels.channels.size();
    std::vector<std::vector<float>> block (numChannels, std::vector<float> (512));
    std::vector<float*> pointers;
    for (auto& channel : block)
        pointers.push_back (channel.data());
    // The last block may be short. For 288000 samples, 562 full blocks cover 287744 samples and a
    // final block of 256 covers the rest.
    for (std::size_t start = 0; start < total; start += 512)
    {
        const auto n = std::min<std::size_t> (512, total - start);
        // Every channel gets the same samples.
        for (auto& channel : block)
            std::copy_n (signal.begin() + static_cast<long> (start), n, channel.begin());
        meter->ProcessBlock (static_cast<int> (n), pointers.data());
    }
    // Computes the final range and integrated readings, so they exist before the meter is saved or
    // compared.
    meter->updateLoudnessRange();
    meter->updateIntegratedLoudness();
    return meter;
}

juce::MemoryBlock saveSession (LoudnessMeter& meter, int numInputChannels)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    writeMeteringSession (out, meter, numInputChannels);
    return block;
}

std::unique_ptr<LoudnessMeter> buildSessionMeter (const MeteringSession& session, float sampleRate, int maxBlockSize)
{
    // The meter's settings come from the session, but the sample rate is the caller's, which may
    // differ from the saved one.
    const auto settings = meterSettingsFor (session, sampleRate);
    return std::make_unique<LoudnessMeter> (settings.limiter, settings.sampleRate, maxBlockSize,
                                            ChannelConfiguration (settings.layout), settings.preset, settings.warnings,
                                            50, settings.startPosition, settings.shortTermValueCount,
                                            settings.rmsFrameLengthMs, 300, 30, 60);
}

std::unique_ptr<LoudnessMeter> loadSession (const juce::MemoryBlock& stream, int numInputChannels, float sampleRate)
{
    juce::MemoryInputStream in (stream, false);
    const auto session = readMeteringSession (in, numInputChannels);
    auto meter = buildSessionMeter (session, sampleRate);
    restoreMeteringSession (*meter, session);
    return meter;
}

namespace
{
// Walks slots 0 to slotCount - 1 with one iterator over the stored blocks, so the blocks must be
// in increasing slot order. For example, with slotCount 3 and blocks at slots 0 and 2, it writes
// true and values, then false, then true and values.
void writeHistory (juce::OutputStream& out, const StoredHistory& history)
{
    out.writeInt64 (history.valueCount);
    out.writeInt64 (history.slotCount);
    out.writeInt64 (history.blockSize);
    auto next = history.blocks.begin();
    for (std::int64_t slot = 0; slot < history.slotCount; ++slot)
    {
        // A block is written only when it is next in order and sits at this slot; a missing slot
        // gets just the false flag.
        const bool present = next != history.blocks.end() && next->slot == static_cast<std::uint64_t> (slot);
        out.writeBool (present);
        if (!present)
            continue;
        for (auto value : next->values)
            out.writeFloat (value);
        ++next;
    }
}

// Warning spans carry the above/below flag; error spans are written without it.
void writeSpans (juce::OutputStream& out, const std::list<MarkedArea>& spans, bool withFlag)
{
    out.writeInt64 (static_cast<juce::int64> (spans.size()));
    for (const auto& span : spans)
    {
        out.writeInt64 (static_cast<juce::int64> (span.start));
        out.writeInt64 (static_cast<juce::int64> (span.end));
        if (withFlag)
            out.writeBool (span.isAbove);
    }
}
} // namespace

juce::MemoryBlock streamOfRecord (const MeteringSession& s)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (MeteringSession::magicNumber);
    out.writeInt (MeteringSession::currentVersion);
    out.writeFloat (s.sampleRate);
    out.writeInt (s.numInputChannels);
    // The preset name is written as its raw bytes followed by a zero terminator.
    out.write (s.preset.Name.data(), s.preset.Name.size());
    out.writeByte (0);
    out.writeBool (s.preset.IsFactoryPreset);
    out.writeInt (s.preset.Category);
    out.writeInt (s.preset.IntegratedGatingType);
    out.writeFloat (s.preset.TargetIntegratedLoudness);
    out.writeFloat (s.preset.UpperIntegratedLoudnessToleranceLimit);
    out.writeFloat (s.preset.LowerIntegratedLoudnessToleranceLimit);
    out.writeFloat (s.preset.MaxTruePeak);
    out.writeInt (s.preset.FullScaleLoudnessUnit);
    out.writeInt (s.preset.LoudnessUnit);
    out.writeInt (s.preset.FilterType);
    out.writeBool (s.preset.UseDialogueGating);
    out.writeBool (s.limiter.IsActive);
    out.writeFloat (s.limiter.LookAheadMs);
    out.writeFloat (s.limiter.AveragingMs);
    out.writeFloat (s.limiter.CeilingDb);
    const auto& w = s.warnings;
    // The nine warning bounds, always in this fixed order.
    for (auto bound : { w.MinLRA, w.MaxLRA, w.MinRMS, w.MaxRMS, w.MinMomentaryLoudness, w.MaxMomentaryLoudness,
                        w.MinShortTermLoudness, w.MaxShortTermLoudness, w.MaxTruePeak })
        out.writeFloat (bound);
    // The stored readings are written even though loading ignores them and recomputes them.
    out.writeFloat (s.integratedLoudness);
    out.writeFloat (s.loudnessRange);
    out.writeInt (s.rmsFrameLengthMs);
    out.writeInt (s.integratedLoudnessState);
    out.writeInt (s.loudnessRangeState);
    out.writeInt64 (static_cast<juce::int64> (s.maxPosition));
    out.writeInt (s.shortTermValueCount);
    out.writeInt (s.channelConfigurationType);
    for (const auto* history : { &s.accumulatedPowerHistory, &s.shortTermHistory, &s.momentaryHistory,
                                 &s.truePeakHistory, &s.gainReductionHistory, &s.rmsHistory })
        writeHistory (out, *history);
    for (const auto* spans : { &s.shortTermWarnings, &s.momentaryWarnings, &s.truePeakWarnings, &s.rmsWarnings })
        writeSpans (out, *spans, true);
    for (const auto* spans : { &s.truePeakErrors, &s.shortTermErrors })
        writeSpans (out, *spans, false);
    for (const auto* distribution : { &s.momentaryDistribution, &s.shortTermDistribution })
    {
        // Each distribution is written as a count, then bin and count pairs as ints.
        out.writeInt (static_cast<int> (distribution->size()));
        for (const auto& [bin, count] : *distribution)
        {
            out.writeInt (bin);
            out.writeInt (count);
        }
    }
    out.writeFloat (s.integratedPowerSum);
    out.writeInt (s.integratedCount);
    out.writeFloat (s.loudnessRangePowerSum);
    out.writeInt (s.loudnessRangeCount);
    // For a stream writing into an external MemoryBlock, JUCE's flush trims the block to the bytes
    // written, so the returned block holds no spare capacity.
    out.flush();
    return block;
}

} // namespace kolu::test
