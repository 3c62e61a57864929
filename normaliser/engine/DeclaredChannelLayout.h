#pragma once

#include "presets/ChannelConfiguration.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace kolu
{

/** The layout of our twenty that a WAVE_FORMAT_EXTENSIBLE channel mask declares: the speakers of the mask's
    set bits, in bit order (the order a WAV file stores them), must be exactly a layout's channel list. With
    one surround pair, back (bits 4, 5) or side (bits 9, 10) speakers are its Ls and Rs; with both, the side
    pair is Lss/Rss and the back pair LsR/RsR. A mask whose bit count differs from the channel count, or
    that names a speaker none of our layouts has (the top speakers), declares nothing we can use. [any thread] */
std::optional<ChannelConfigurationType> channelLayoutFromWaveChannelMask (juce::uint32 channelMask, int numChannels);

/** Codecs that prescribe the speaker order of every channel count. */
enum class CodecChannelOrder
{
    flac,  // L R C LFE Ls Rs for six channels
    vorbis // L C R Ls Rs LFE for six channels
};

/** The layout of our twenty that a codec's prescribed speaker order gives for this channel count, when one
    matches exactly. [any thread] */
std::optional<ChannelConfigurationType> channelLayoutFromCodecOrder (CodecChannelOrder codec, int numChannels);

/** The layout the file behind the reader declares, when it declares one and one of our layouts matches it:
    the channel mask of a WAVE_FORMAT_EXTENSIBLE file, or the fixed speaker order of FLAC and Ogg Vorbis.
    [any thread] */
std::optional<ChannelConfigurationType> getDeclaredChannelLayout (const juce::AudioFormatReader& reader);

/** The WAVE_FORMAT_EXTENSIBLE speaker bit of each of the layout's channels, in the layout's order; empty when a
    channel has no speaker bit of its own (the top speakers), two share one, or the mask would read back as none of
    our layouts. With one surround pair Ls and Rs
    take the back bits (4, 5), as FLAC's own tools do; the inverse of channelLayoutFromWaveChannelMask for every
    layout that function gives. [any thread] */
std::vector<int> waveSpeakerBitsOfLayout (ChannelConfigurationType layout);

} // namespace kolu
