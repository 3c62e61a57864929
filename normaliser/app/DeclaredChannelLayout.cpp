/*
 * Recognises the channel configuration that a WAVE_FORMAT_EXTENSIBLE channel mask declares. Set
 * bits are turned into speakers from the lowest bit up, with the back and side pairs named apart
 * only when both are present. The speaker list must have one entry per channel and must equal, in
 * order, the channels of a configuration listed for that count. getDeclaredChannelLayout fetches
 * the mask from the reader's metadata and yields nothing when the reader has none.
 */
#include "DeclaredChannelLayout.h"

#include <vector>

namespace
{
// Speaker bits of a WAVE_FORMAT_EXTENSIBLE channel mask.
enum WaveSpeakerBit : int
{
    frontLeft = 0,
    frontRight = 1,
    frontCentre = 2,
    lowFrequency = 3,
    backLeft = 4,
    backRight = 5,
    frontLeftOfCentre = 6,
    frontRightOfCentre = 7,
    backCentre = 8,
    sideLeft = 9,
    sideRight = 10,
    numMaskBits = 32,
};

bool hasBit (juce::uint32 mask, int bit) { return (mask & (1u << bit)) != 0; }

std::optional<Channel> speakerOfBit (int bit, bool hasBothSurroundPairs)
{
    switch (bit)
    {
        case frontLeft:
            return L;
        case frontRight:
            return R;
        case frontCentre:
            return C;
        case lowFrequency:
            return LFE;
        case backLeft:
            // With both pairs present, the back pair becomes the rear surrounds and the side pair
            // the side surrounds; with either pair alone, it becomes Ls and Rs.
            return hasBothSurroundPairs ? LsR : Ls;
        case backRight:
            return hasBothSurroundPairs ? RsR : Rs;
        case frontLeftOfCentre:
            return Lc;
        case frontRightOfCentre:
            return Rc;
        case backCentre:
            return Cs;
        case sideLeft:
            return hasBothSurroundPairs ? Lss : Ls;
        case sideRight:
            return hasBothSurroundPairs ? Rss : Rs;
        // Bits 11 to 31 have no speaker here, and any one of them set makes the whole mask
        // unrecognised.
        default:
            return std::nullopt;
    }
}
} // namespace

std::optional<ChannelConfigurationType> channelLayoutFromWaveChannelMask (juce::uint32 channelMask, int numChannels)
{
    // A lone centre speaker is what a mono file declares.
    if (numChannels == 1 && channelMask == (1u << frontCentre))
        return Mono;

    const bool hasBothSurroundPairs = (hasBit (channelMask, backLeft) || hasBit (channelMask, backRight)) &&
                                      (hasBit (channelMask, sideLeft) || hasBit (channelMask, sideRight));
    std::vector<Channel> speakers;
    for (int bit = 0; bit < numMaskBits; ++bit)
    {
        if (!hasBit (channelMask, bit))
            continue;
        const auto speaker = speakerOfBit (bit, hasBothSurroundPairs);
        if (!speaker.has_value())
            return std::nullopt;
        speakers.push_back (*speaker);
    }

    // Example: mask 0x3F with 6 channels gives L, R, C, LFE, Ls, Rs; the same mask with 8 channels
    // gives nothing.
    if (static_cast<int> (speakers.size()) != numChannels)
        return std::nullopt;

    const auto candidates = ChannelConfiguration::PossibleConfigurationsPerNumChannels.find (numChannels);
    if (candidates == ChannelConfiguration::PossibleConfigurationsPerNumChannels.end())
        return std::nullopt;
    for (const auto type : candidates->second)
        if (ChannelConfiguration (type).channels == speakers)
            return type;
    return std::nullopt;
}

std::optional<ChannelConfigurationType> getDeclaredChannelLayout (const juce::AudioFormatReader& reader)
{
    // The framework's WAV reader keeps the mask of a WAVE_FORMAT_EXTENSIBLE header under this key; no other
    // reader sets it.
    const auto maskText = reader.metadataValues.getValue ("ChannelMask", {});
    if (maskText.isEmpty())
        return std::nullopt;
    // The text is read as an integer and narrowed to the 32 mask bits.
    const auto mask = static_cast<juce::uint32> (maskText.getLargeIntValue());
    return channelLayoutFromWaveChannelMask (mask, static_cast<int> (reader.numChannels));
}
