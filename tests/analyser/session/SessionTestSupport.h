#pragma once

#include "meter/LoudnessMeter.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "session/MeteringSession.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kolu::test
{
/** The preset and warning bounds of the programmes below: tight enough that every warning and error list
    gets spans. */
MeterPreset sessionTestPreset();
WarningSettings sessionTestWarnings();

/** A programme metered by the normaliser's meter (it drains on the calling thread) with the limiter on:
    quiet, then hot enough to be limited and to break every upper bound, then very quiet. Its results
    are recomputed at the end. */
std::unique_ptr<SingleThreadedLoudnessMeter> meterProgramme (float sampleRate, double seconds,
                                                             ChannelConfigurationType layout = Stereo);

/** The stream writeMeteringSession makes of the meter. */
juce::MemoryBlock saveSession (LoudnessMeter& meter, int numInputChannels);

/** A meter built as a session load builds it, at the given rate, not yet filled. */
std::unique_ptr<LoudnessMeter> buildSessionMeter (const MeteringSession& session, float sampleRate,
                                                  int maxBlockSize = 512);

/** Parses the stream for the given channel count and fills a new meter at the given rate with it. */
std::unique_ptr<LoudnessMeter> loadSession (const juce::MemoryBlock& stream, int numInputChannels, float sampleRate);

/** Writes a session record field by field, independently of the meter's writer, for streams that a meter
    would not write. */
juce::MemoryBlock streamOfRecord (const MeteringSession& session);
} // namespace kolu::test
