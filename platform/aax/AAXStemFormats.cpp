/*
 * Builds the table of the eighteen stem formats a registration offers. Each entry is a packed
 * format value beside a function that returns the framework's matching channel set, so a caller
 * compares values and builds a set only when it needs one.
 */
#include "AAXStemFormats.h"

namespace kolu
{

const std::array<AAXStemFormat, 18>& AAXStemFormats::all()
{
    using Set = juce::AudioChannelSet;
    // A function-local static, built once on the first call even when callers run concurrently.
    // Each value packs index times 65536 plus channels, so makeStemFormat (64, 9) is 4194313.
    static const std::array<AAXStemFormat, 18> formats{ {
        { makeStemFormat (0, 1), [] { return Set::mono(); } },
        { makeStemFormat (1, 2), [] { return Set::stereo(); } },
        { makeStemFormat (2, 3), [] { return Set::createLCR(); } },
        { makeStemFormat (3, 4), [] { return Set::createLCRS(); } },
        { makeStemFormat (4, 4), [] { return Set::quadraphonic(); } },
        { makeStemFormat (5, 5), [] { return Set::create5point0(); } },
        { makeStemFormat (6, 6), [] { return Set::create5point1(); } },
        { makeStemFormat (7, 6), [] { return Set::create6point0(); } },
        { makeStemFormat (8, 7), [] { return Set::create6point1(); } },
        { makeStemFormat (9, 7), [] { return Set::create7point0SDDS(); } },
        { makeStemFormat (10, 8), [] { return Set::create7point1SDDS(); } },
        { makeStemFormat (11, 7), [] { return Set::create7point0(); } },
        { makeStemFormat (12, 8), [] { return Set::create7point1(); } },
        { makeStemFormat (64, 9), [] { return Set::create7point0point2(); } },
        { makeStemFormat (65, 10), [] { return Set::create7point1point2(); } },
        { ambisonics1, [] { return Set::ambisonic (1); } },
        { ambisonics2, [] { return Set::ambisonic (2); } },
        { makeStemFormat (66, 16), [] { return Set::ambisonic (3); } },
    } };
    return formats;
}

} // namespace kolu
