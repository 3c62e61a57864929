#pragma once

#include "meter/LoudnessMeter.h"

#include <juce_core/juce_core.h>

namespace kolu
{

/** Writes the metering session of a running meter at the stream's position (the layout is described with
    MeteringSession) and flushes the stream.

    The meter's workers may still be adding to it. Each span list is copied under its own mutex, and each
    distribution together with its gate's sums under the distribution's mutex, so every list and every
    distribution with its sums is one consistent picture; the histories are read as their writer publishes
    them. The positions are counted at the meter's own sample rate, which is the rate stored.
    [any thread but the meter's audio and worker threads] */
void writeMeteringSession (juce::OutputStream& out, LoudnessMeter& meter, int numInputChannels);

} // namespace kolu
