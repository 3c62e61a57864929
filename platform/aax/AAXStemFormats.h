#pragma once

#include "AAXRegistrationInterfaces.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kolu
{

/** The host's speaker formats a registration offers, in the order the framework lists them, with the framework's
    channel set of each. The first thirteen have indices 0 to 12 (the formats every host takes), first-order
    ambisonics has index 14 and second-order 18; the host leaves the indices of 7.0.2, 7.1.2 and third-order
    ambisonics open, and ours are 64 to 66, distinct from every other. */
struct AAXStemFormat
{
    AAX_EStemFormat format;
    juce::AudioChannelSet (*channelSet)();
};

namespace AAXStemFormats
{
constexpr AAX_EStemFormat none = makeStemFormat (0, 0);
constexpr AAX_EStemFormat ambisonics1 = makeStemFormat (14, 4);
constexpr AAX_EStemFormat ambisonics2 = makeStemFormat (18, 9);

/** The eighteen formats in list order. [any thread] */
const std::array<AAXStemFormat, 18>& all();

/** The index up to which a host without ratings takes a format. */
constexpr int highestIndexWithoutRating = 12;
} // namespace AAXStemFormats

} // namespace kolu
