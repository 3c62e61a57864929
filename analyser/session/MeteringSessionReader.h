#pragma once

#include "session/MeteringSession.h"

#include <juce_core/juce_core.h>

namespace kolu
{

/** Parses and checks a stored metering session from the stream's current position, without changing anything
    outside the returned record.

    Errors, each a std::runtime_error:
    - "File is not in the expected format" for a wrong magic number and for any damage found later: data cut
      short, counts the rest of the stream cannot hold, and fields that would make a meter misbehave (a sample
      rate outside 8 to 768 kHz, an RMS frame length that is not a multiple of 100 ms in 100 to 10000 ms, a
      position beyond what the histories can index, a negative short-term count, non-finite limiter settings, an
      unknown channel layout, spans that end before they start, negative or overflowing bin counts, bins no
      loudness maps to, non-finite or negative gate sums, negative gate counts);
    - "File has been saved using a different version of the software" for a version other than 5;
    - "Session has been saved with N channels but plugin is loaded with M channels" when the stored input
      channel count differs from currentInputChannels;
    - the block-size message of StoredHistory for a history block size no history has.
    [any thread] */
MeteringSession readMeteringSession (juce::InputStream& in, int currentInputChannels);

} // namespace kolu
