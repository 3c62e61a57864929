/*
 * Serialises a running meter into the version-5 stream, field for field in the order
 * readMeteringSession reads. The settings and scalar state go first, then the six histories, the
 * span lists, the two distributions and the gate sums. Span lists and distributions are copied
 * under their locks into local values and written from those copies, so each lock is held only
 * while copying.
 */
#include "session/MeteringSessionWriter.h"

#include "session/MeteringSession.h"

#include <list>
#include <map>
#include <mutex>

namespace kolu
{

namespace
{
// One distribution's histogram with its gate's sum and count, taken together so that the written
// histogram and sums belong to the same moment.
struct DistributionPicture
{
    std::map<int, int> histogram;
    float powerSum = 0.0f;
    int count = 0;
};

// The gate's double power sum is narrowed to float because the stream stores a float; the whole
// picture is built while the distribution's lock is held.
DistributionPicture pictureOf (LoudnessDistribution& distribution, const GatedPowerSums& gate)
{
    std::lock_guard lock (distribution.mutex);
    return { distribution.histogram, static_cast<float> (gate.powerSum), gate.count };
}

// Returns a copy, so the list's mutex is held only for the copy and not while the stream is
// written.
std::list<MarkedArea> copyOf (MarkedAreaList& spans)
{
    std::lock_guard lock (spans.mutex);
    return spans.areas;
}

// The string's bytes followed by one zero byte that ends it in the stream, e.g. a four-letter name
// takes five bytes.
void writeString (juce::OutputStream& out, const std::string& text)
{
    out.write (text.data(), text.size());
    out.writeByte (0);
}

void writeSpans (juce::OutputStream& out, MarkedAreaList& spans, bool withFlag)
{
    const auto copy = copyOf (spans);
    // The count is the copy's size, so it always matches the number of spans that follow.
    out.writeInt64 (static_cast<juce::int64> (copy.size()));
    for (const auto& span : copy)
    {
        // Positions are unsigned in the meter; the reader reads these eight bytes back as uint64.
        out.writeInt64 (static_cast<juce::int64> (span.start));
        out.writeInt64 (static_cast<juce::int64> (span.end));
        // Only the four warning lists carry the flag, matching the reader's withFlag argument for
        // each list.
        if (withFlag)
            out.writeBool (span.isAbove);
    }
}

void writeDistribution (juce::OutputStream& out, const DistributionPicture& picture)
{
    // Bins are written in the map's ascending order, each as the bin and then its count, eight
    // bytes a pair.
    out.writeInt (static_cast<int> (picture.histogram.size()));
    for (const auto& [bin, count] : picture.histogram)
    {
        out.writeInt (bin);
        out.writeInt (count);
    }
}
} // namespace

void writeMeteringSession (juce::OutputStream& out, LoudnessMeter& meter, int numInputChannels)
{
    const auto& preset = meter.preset;
    const auto& warnings = meter.warningSettings;
    const auto limiter = meter.getLimiterConfiguration();

    // There are no field tags in the stream, so every write below must keep the reader's order;
    // the limiter's IsEnabled and the preset's ShortTermLoudnessLimit are not written.
    out.writeInt (MeteringSession::magicNumber);
    out.writeInt (MeteringSession::currentVersion);
    out.writeFloat (meter.sampleRate);
    out.writeInt (numInputChannels);

    writeString (out, preset.Name);
    out.writeBool (preset.IsFactoryPreset);
    out.writeInt (preset.Category);
    out.writeInt (preset.IntegratedGatingType);
    out.writeFloat (preset.TargetIntegratedLoudness);
    out.writeFloat (preset.UpperIntegratedLoudnessToleranceLimit);
    out.writeFloat (preset.LowerIntegratedLoudnessToleranceLimit);
    out.writeFloat (preset.MaxTruePeak);
    out.writeInt (preset.FullScaleLoudnessUnit);
    out.writeInt (preset.LoudnessUnit);
    out.writeInt (preset.FilterType);
    out.writeBool (preset.UseDialogueGating);

    out.writeBool (limiter.IsActive);
    out.writeFloat (limiter.LookAheadMs);
    out.writeFloat (limiter.AveragingMs);
    out.writeFloat (limiter.CeilingDb);

    for (auto bound : { warnings.MinLRA, warnings.MaxLRA, warnings.MinRMS, warnings.MaxRMS,
                        warnings.MinMomentaryLoudness, warnings.MaxMomentaryLoudness, warnings.MinShortTermLoudness,
                        warnings.MaxShortTermLoudness, warnings.MaxTruePeak })
        out.writeFloat (bound);

    // Written for reference only: loading recomputes the loudness values and their states from the
    // restored data.
    out.writeFloat (meter.integratedLoudness.load());
    out.writeFloat (meter.loudnessRange.load());
    out.writeInt (meter.RmsFrameLengthMs);
    out.writeInt (meter.integratedLoudnessState.load());
    out.writeInt (meter.loudnessRangeState.load());
    // Counted at meter.sampleRate, the rate written at the top, so the reader scales every stored
    // position from that rate.
    out.writeInt64 (static_cast<juce::int64> (meter.maxPosition.load()));
    out.writeInt (meter.shortTermValueCount.load());
    out.writeInt (static_cast<int> (meter.channelConfiguration.type));

    for (const HistoryVector* history : { static_cast<const HistoryVector*> (&meter.accumulatedPowerHistory),
                                          static_cast<const HistoryVector*> (&meter.shortTermHistory),
                                          static_cast<const HistoryVector*> (&meter.momentaryHistory),
                                          static_cast<const HistoryVector*> (&meter.truePeakHistory),
                                          static_cast<const HistoryVector*> (&meter.gainReductionHistory),
                                          static_cast<const HistoryVector*> (&meter.rmsHistory) })
        writeHistoryVectorToOutpuptStream (history, &out);

    writeSpans (out, meter.shortTermWarnings, true);
    writeSpans (out, meter.momentaryWarnings, true);
    writeSpans (out, meter.truePeakWarnings, true);
    writeSpans (out, meter.rmsWarnings, true);
    writeSpans (out, meter.truePeakErrors, false);
    writeSpans (out, meter.shortTermErrors, false);

    // Both pictures are taken before either is written, and the gate sums are written after both
    // histograms from those same pictures, so each gate's sums match the histogram written for it.
    const auto momentary = pictureOf (meter.momentaryDistribution, meter.integratedGate);
    const auto shortTerm = pictureOf (meter.shortTermDistribution, meter.loudnessRangeGate);
    writeDistribution (out, momentary);
    writeDistribution (out, shortTerm);
    out.writeFloat (momentary.powerSum);
    out.writeInt (momentary.count);
    out.writeFloat (shortTerm.powerSum);
    out.writeInt (shortTerm.count);

    // Pushes every buffered byte to the stream, so whatever checks or reads the stream next sees
    // the whole session.
    out.flush();
}

} // namespace kolu
