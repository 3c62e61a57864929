#include "session/MeteringSessionRestore.h"

#include <mutex>

namespace kolu
{

namespace
{
std::list<MarkedArea> spansAt (const std::list<MarkedArea>& stored, const MeteringSession& session, float rate)
{
    std::list<MarkedArea> spans;
    for (auto span : stored)
    {
        span.start = session.positionAt (span.start, rate);
        span.end = session.positionAt (span.end, rate);
        spans.push_back (span);
    }
    return spans;
}

void restoreSpans (MarkedAreaList& target, const std::list<MarkedArea>& stored, const MeteringSession& session,
                   float rate)
{
    auto spans = spansAt (stored, session, rate);
    std::lock_guard lock (target.mutex);
    target.replaceAreas (std::move (spans));
}

void restoreDistribution (LoudnessDistribution& distribution, GatedPowerSums& gate, const std::map<int, int>& bins,
                          float powerSum, int count)
{
    std::lock_guard lock (distribution.mutex);
    for (const auto& [bin, binCount] : bins)
        distribution.histogram[bin] = binCount;
    gate.powerSum = static_cast<double> (powerSum);
    gate.count = count;
}

// The stream does not keep the short-term limit. A preset stored exactly as the factory preset of its name is that
// preset, so it meters with the factory limit again; any other (a user preset, a changed factory preset) meters as
// stored, without one.
MeterPreset presetToMeter (const MeterPreset& stored)
{
    const auto factoryPresets = MeterPreset::GetFactoryPresets();
    const auto factory = factoryPresets.find (stored.Name);
    if (factory == factoryPresets.end())
        return stored;
    auto storedForm = factory->second;
    storedForm.ShortTermLoudnessLimit = stored.ShortTermLoudnessLimit;
    return storedForm == stored ? factory->second : stored;
}
} // namespace

SessionMeterSettings meterSettingsFor (const MeteringSession& session, float sampleRate)
{
    SessionMeterSettings settings;
    settings.limiter = session.limiter;
    settings.limiter.IsEnabled = true;
    settings.sampleRate = sampleRate;
    settings.layout = session.channelConfigurationType;
    settings.preset = presetToMeter (session.preset);
    settings.warnings = session.warnings;
    settings.startPosition = session.positionAt (session.maxPosition, sampleRate);
    settings.shortTermValueCount = session.shortTermValueCount;
    settings.rmsFrameLengthMs = session.rmsFrameLengthMs;
    return settings;
}

void restoreMeteringSession (LoudnessMeter& meter, const MeteringSession& session)
{
    session.accumulatedPowerHistory.writeInto (meter.accumulatedPowerHistory);
    session.shortTermHistory.writeInto (meter.shortTermHistory);
    session.momentaryHistory.writeInto (meter.momentaryHistory);
    session.truePeakHistory.writeInto (meter.truePeakHistory);
    session.gainReductionHistory.writeInto (meter.gainReductionHistory);
    session.rmsHistory.writeInto (meter.rmsHistory);

    const auto rate = meter.sampleRate;
    restoreSpans (meter.shortTermWarnings, session.shortTermWarnings, session, rate);
    restoreSpans (meter.momentaryWarnings, session.momentaryWarnings, session, rate);
    restoreSpans (meter.truePeakWarnings, session.truePeakWarnings, session, rate);
    restoreSpans (meter.rmsWarnings, session.rmsWarnings, session, rate);
    restoreSpans (meter.truePeakErrors, session.truePeakErrors, session, rate);
    restoreSpans (meter.shortTermErrors, session.shortTermErrors, session, rate);

    restoreDistribution (meter.momentaryDistribution, meter.integratedGate, session.momentaryDistribution,
                         session.integratedPowerSum, session.integratedCount);
    restoreDistribution (meter.shortTermDistribution, meter.loudnessRangeGate, session.shortTermDistribution,
                         session.loudnessRangePowerSum, session.loudnessRangeCount);
    // The stream keeps no record of which stored values were counted: claim them from the distributions, so
    // that a slot played again replaces its value instead of counting twice.
    meter.reclaimRecordedValues();

    meter.updateLoudnessRange();
    meter.updateIntegratedLoudness();
}

} // namespace kolu
