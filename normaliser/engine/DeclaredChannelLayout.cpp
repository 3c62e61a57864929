/*
 * Turns what a file says about its speakers into one of the known layouts. A
 * WAVE_FORMAT_EXTENSIBLE channel mask becomes a speaker list in bit order. FLAC and Ogg Vorbis
 * instead take a fixed speaker order per channel count from a table. Both paths end in
 * channelLayoutOfSpeakers, which accepts only an exact, ordered match against the layouts
 * registered for that count. waveSpeakerBitsOfLayout goes the other way and checks its own result
 * by passing the mask back through channelLayoutFromWaveChannelMask.
 */
#include "DeclaredChannelLayout.h"

#include <iterator>
#include <vector>

namespace kolu
{

namespace
{
// Speaker bits of a WAVE_FORMAT_EXTENSIBLE channel mask.
enum WaveSpeakerBit : int
{
    // Values are bit positions, not masks: hasBit shifts 1 by them, and numMaskBits bounds the
    // scan over a 32-bit mask.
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
        default:
            return std::nullopt;
    }
}
// The layout whose channel list is exactly these speakers in this order.
std::optional<ChannelConfigurationType> channelLayoutOfSpeakers (const std::vector<Channel>& speakers)
{
    // Only layouts registered for this speaker count are tried, and vector equality is ordered, so
    // the same speakers in another order match nothing.
    const auto candidates =
        ChannelConfiguration::PossibleConfigurationsPerNumChannels.find (static_cast<int> (speakers.size()));
    if (candidates == ChannelConfiguration::PossibleConfigurationsPerNumChannels.end())
        return std::nullopt;
    for (const auto type : candidates->second)
        if (ChannelConfiguration (type).channels == speakers)
            return type;
    return std::nullopt;
}
} // namespace

std::optional<ChannelConfigurationType> channelLayoutFromWaveChannelMask (juce::uint32 channelMask, int numChannels)
{
    // A lone centre speaker is what a mono file declares.
    if (numChannels == 1 && channelMask == (1u << frontCentre))
        return Mono;

    // One bit of a pair is enough; e.g. mask 0x63F (bits 0–5, 9, 10) has both pairs, giving L R C
    // LFE LsR RsR Lss Rss in bit order.
    const bool hasBothSurroundPairs = (hasBit (channelMask, backLeft) || hasBit (channelMask, backRight)) &&
                                      (hasBit (channelMask, sideLeft) || hasBit (channelMask, sideRight));
    std::vector<Channel> speakers;
    // Ascending bit order is the order a WAV file stores its channels, so the speaker list comes
    // out in file channel order.
    for (int bit = 0; bit < numMaskBits; ++bit)
    {
        if (!hasBit (channelMask, bit))
            continue;
        const auto speaker = speakerOfBit (bit, hasBothSurroundPairs);
        if (!speaker.has_value())
            return std::nullopt;
        speakers.push_back (*speaker);
    }

    // A mask naming more or fewer speakers than the file has channels declares nothing, e.g.
    // stereo mask 0x3 on a 6-channel file.
    if (static_cast<int> (speakers.size()) != numChannels)
        return std::nullopt;

    return channelLayoutOfSpeakers (speakers);
}

std::optional<ChannelConfigurationType> channelLayoutFromCodecOrder (CodecChannelOrder codec, int numChannels)
{
    // The speaker order each codec prescribes for a channel count (one surround pair: Ls/Rs). FLAC's 7- and
    // 8-channel orders and Vorbis' 5-, 7- and 8-channel orders match none of our layouts.
    static const std::vector<Channel> flacOrders[] = {
        {}, { mono }, { L, R }, { L, R, C }, { L, R, Ls, Rs }, { L, R, C, Ls, Rs }, { L, R, C, LFE, Ls, Rs },
    };
    static const std::vector<Channel> vorbisOrders[] = {
        {}, { mono }, { L, R }, { L, C, R }, { L, R, Ls, Rs }, {}, { L, C, R, Ls, Rs, LFE },
    };

    // Tables are indexed by channel count; an empty entry (Vorbis 5 channels) means no usable
    // order. Both tables have seven entries, so the bound taken from flacOrders rejects 7 channels
    // and up for either codec.
    const auto& orders = codec == CodecChannelOrder::flac ? flacOrders : vorbisOrders;
    if (numChannels < 1 || numChannels >= static_cast<int> (std::size (flacOrders)))
        return std::nullopt;
    const auto& speakers = orders[numChannels];
    if (speakers.empty())
        return std::nullopt;
    return channelLayoutOfSpeakers (speakers);
}

std::optional<ChannelConfigurationType> getDeclaredChannelLayout (const juce::AudioFormatReader& reader)
{
    // FLAC and Ogg Vorbis fix the speaker order of each channel count in the codec itself.
    const auto numChannels = static_cast<int> (reader.numChannels);
    // Compared against the format names the framework's readers report, not the file's extension.
    if (reader.getFormatName() == "FLAC file")
        return channelLayoutFromCodecOrder (CodecChannelOrder::flac, numChannels);
    if (reader.getFormatName() == "Ogg-Vorbis file")
        return channelLayoutFromCodecOrder (CodecChannelOrder::vorbis, numChannels);

    // The framework's WAV reader keeps the mask of a WAVE_FORMAT_EXTENSIBLE header under this key; no other
    // reader sets it.
    const auto maskText = reader.metadataValues.getValue ("ChannelMask", {});
    if (maskText.isEmpty())
        return std::nullopt;
    // The stored text is read as an integer and kept to its low 32 bits, the width of the mask.
    const auto mask = static_cast<juce::uint32> (maskText.getLargeIntValue());
    return channelLayoutFromWaveChannelMask (mask, static_cast<int> (reader.numChannels));
}

std::vector<int> waveSpeakerBitsOfLayout (ChannelConfigurationType layout)
{
    const auto& speakers = ChannelConfiguration (layout).channels;
    // A one-channel layout is declared as a lone centre, which channelLayoutFromWaveChannelMask
    // reads back as Mono.
    if (speakers.size() == 1)
        return { frontCentre };
    std::vector<int> bits;
    juce::uint32 used = 0;
    for (const auto speaker : speakers)
    {
        int bit = -1;
        switch (speaker)
        {
            case L:
                bit = frontLeft;
                break;
            case R:
                bit = frontRight;
                break;
            case C:
                bit = frontCentre;
                break;
            case LFE:
                bit = lowFrequency;
                break;
            // Ls and LsR share the back bits; with one surround pair Ls and Rs take them.
            case Ls:
            case LsR:
                bit = backLeft;
                break;
            case Rs:
            case RsR:
                bit = backRight;
                break;
            case Lc:
                bit = frontLeftOfCentre;
                break;
            case Rc:
                bit = frontRightOfCentre;
                break;
            case Cs:
                bit = backCentre;
                break;
            case Lss:
                bit = sideLeft;
                break;
            case Rss:
                bit = sideRight;
                break;
            default:
                return {};
        }
        // Two channels wanting one bit, e.g. Ls and LsR both on bit 4, cannot be told apart in a
        // mask, so nothing is returned.
        if (hasBit (used, bit))
            return {};
        used |= 1u << bit;
        bits.push_back (bit);
    }
    // A mask that reads back as none of our layouts (its speakers in bit order form none) declares nothing.
    if (!channelLayoutFromWaveChannelMask (used, static_cast<int> (bits.size())).has_value())
        return {};
    return bits;
}

} // namespace kolu
