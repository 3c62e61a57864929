#include "DeclaredChannelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace declared_channel_layout_test
{
using namespace kolu;

namespace
{
struct MaskCase
{
    juce::uint32 mask;
    int numChannels;
    std::optional<ChannelConfigurationType> expected;
    const char* label;
};

// Masks as WAVE_FORMAT_EXTENSIBLE files carry them: FL 0x1, FR 0x2, FC 0x4, LFE 0x8, BL 0x10, BR 0x20,
// FLC 0x40, FRC 0x80, BC 0x100, SL 0x200, SR 0x400, top speakers from 0x800.
const MaskCase maskCases[] = {
    { 0x4, 1, Mono, "mono: a lone centre" },
    { 0x3, 2, Stereo, "stereo" },
    { 0x7, 3, L_R_C, "L R C" },
    { 0x33, 4, L_R_Ls_Rs, "quad with back speakers" },
    { 0x603, 4, L_R_Ls_Rs, "quad with side speakers" },
    { 0x37, 5, L_R_C_Ls_Rs, "5.0 back" },
    { 0x3f, 6, L_R_C_LFE_Ls_Rs, "5.1: L R C LFE Ls Rs, not the default order with LFE last" },
    { 0x60f, 6, L_R_C_LFE_Ls_Rs, "5.1 side" },
    { 0x137, 6, L_R_C_Ls_Rs_Cs, "6.0 with back centre" },
    { 0x63f, 8, std::nullopt, "7.1 in WAV order (LFE fourth) matches none of our 7.1 orders" },
    { 0x3f, 5, std::nullopt, "more speakers than channels" },
    { 0x3, 3, std::nullopt, "fewer speakers than channels" },
    { 0x0, 2, std::nullopt, "no speakers declared" },
    { 0x1803, 4, std::nullopt, "top speakers have no place in our layouts" },
    { 0x1, 1, std::nullopt, "a lone left speaker is no mono layout" },
};
} // namespace

TEST (DeclaredChannelLayout, WaveChannelMasksMapToOurLayoutsOnlyWhenTheyMatchExactly)
{
    for (const auto& c : maskCases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (channelLayoutFromWaveChannelMask (c.mask, c.numChannels), c.expected);
    }
}

TEST (DeclaredChannelLayout, FlacAndVorbisSpeakerOrdersMapToOurLayoutsOnlyWhenTheyMatchExactly)
{
    struct CodecCase
    {
        CodecChannelOrder codec;
        int numChannels;
        std::optional<ChannelConfigurationType> expected;
        const char* label;
    };
    const CodecCase cases[] = {
        { CodecChannelOrder::flac, 1, Mono, "FLAC mono" },
        { CodecChannelOrder::flac, 2, Stereo, "FLAC stereo" },
        { CodecChannelOrder::flac, 3, L_R_C, "FLAC three channels: L R C" },
        { CodecChannelOrder::flac, 4, L_R_Ls_Rs, "FLAC quad" },
        { CodecChannelOrder::flac, 5, L_R_C_Ls_Rs, "FLAC 5.0" },
        { CodecChannelOrder::flac, 6, L_R_C_LFE_Ls_Rs, "FLAC 5.1: LFE fourth" },
        { CodecChannelOrder::flac, 8, std::nullopt, "FLAC 7.1 matches none of ours" },
        { CodecChannelOrder::vorbis, 3, L_C_R, "Vorbis three channels: L C R" },
        { CodecChannelOrder::vorbis, 4, L_R_Ls_Rs, "Vorbis quad" },
        { CodecChannelOrder::vorbis, 5, std::nullopt, "Vorbis 5.0 (L C R Ls Rs) matches none of ours" },
        { CodecChannelOrder::vorbis, 6, L_C_R_Ls_Rs_LFE, "Vorbis 5.1: L C R Ls Rs LFE" },
        { CodecChannelOrder::vorbis, 0, std::nullopt, "no channels" },
        { CodecChannelOrder::vorbis, 255, std::nullopt, "more channels than any order" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (channelLayoutFromCodecOrder (c.codec, c.numChannels), c.expected);
    }
}

TEST (DeclaredChannelLayout, TheSpeakerBitsOfALayoutGiveItsMaskBack)
{
    // What a FLAC or Ogg Vorbis file written as WAV declares: each layout whose speakers all have bits of their
    // own reads back from its mask as itself once its channels are put in bit order, which is WAV's order.
    int layoutsWithBits = 0;
    for (int type = Mono; type <= L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR; ++type)
    {
        const auto layout = static_cast<ChannelConfigurationType> (type);
        SCOPED_TRACE (ChannelConfiguration::GetStringFromChannelConfigurationType (layout));
        const auto bits = waveSpeakerBitsOfLayout (layout);
        const auto numChannels = static_cast<int> (ChannelConfiguration (layout).channels.size());
        if (bits.empty())
            continue;
        ++layoutsWithBits;
        ASSERT_EQ (static_cast<int> (bits.size()), numChannels);
        juce::uint32 mask = 0;
        for (const auto bit : bits)
            mask |= 1u << bit;
        const auto readBack = channelLayoutFromWaveChannelMask (mask, numChannels);
        ASSERT_TRUE (readBack.has_value());
        // The same speakers; the same order where the layout's order is already WAV's.
        auto speakers = ChannelConfiguration (layout).channels;
        auto readSpeakers = ChannelConfiguration (*readBack).channels;
        if (std::is_sorted (bits.begin(), bits.end()))
        {
            EXPECT_EQ (*readBack, layout);
        }
        std::sort (speakers.begin(), speakers.end());
        std::sort (readSpeakers.begin(), readSpeakers.end());
        EXPECT_EQ (speakers, readSpeakers);
    }
    EXPECT_EQ (layoutsWithBits,
               12); // not those with top speakers, nor those whose speakers in WAV's order form none of our layouts
}
} // namespace declared_channel_layout_test
