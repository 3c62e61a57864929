#pragma once

#include "meter/LoudnessMeter.h"
#include "session/MeteringSession.h"

namespace kolu
{

/** What the meter of a loaded session is built with when it meters on at sampleRate: the stored limiter,
    preset, warning bounds, RMS frame length, layout and short-term count, and the stored furthest position
    counted at that rate. The stream keeps no short-term limit: a preset whose stored fields all equal those of
    the factory preset of its name takes that preset's limit; any other preset has none (+infinity). */
struct SessionMeterSettings
{
    LimiterConfiguration limiter;
    float sampleRate = 0.0f;
    ChannelConfigurationType layout = Stereo;
    MeterPreset preset;
    WarningSettings warnings;
    unsigned long long startPosition = 0;
    int shortTermValueCount = 0;
    int rmsFrameLengthMs = 0;
};

/** The settings of the session's meter at the given rate. [any thread] */
SessionMeterSettings meterSettingsFor (const MeteringSession& session, float sampleRate);

/** Fills a new meter, built from meterSettingsFor and not yet seen by any other thread that reads it, with the
    session's histories, spans, distributions and gate sums (the stored values claimed as counted in them as
    far as the distributions hold them), then recomputes loudness range and integrated
    loudness with their states from what was restored. Spans are moved to the meter's rate when it differs from
    the stored one; the histories index time and need no change. A history whose block size differs from the
    meter's throws StoredHistory's block-size message: the caller drops the meter, so a failure changes
    nothing anyone can see. [the thread that built the meter] */
void restoreMeteringSession (LoudnessMeter& meter, const MeteringSession& session);

} // namespace kolu
