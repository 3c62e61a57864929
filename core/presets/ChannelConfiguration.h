#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

namespace kolu
{

/** Speaker positions. The order of values is stored and exchanged; do not reorder. The fixed
    underlying type makes any int a valid value, so out-of-range values from stored state can be
    checked instead of being undefined. */
enum Channel : int
{
    mono = 0,
    L = 1,
    R = 2,
    C = 3,
    Ls = 4,
    Rs = 5,
    Lss = 6,
    Rss = 7,
    LsR = 8,
    RsR = 9,
    Lc = 10,
    Rc = 11,
    Cs = 12,
    LFE = 13,
    tsR = 14,
    tsL = 15,
};

/** The twenty channel layouts, mono to 7.1.2. The values are stored; do not reorder. Fixed
    underlying type for the same reason as Channel. */
enum ChannelConfigurationType : int
{
    Mono = 0,
    Stereo = 1,
    L_R_C = 2,
    L_C_R = 3,
    L_R_Ls_Rs = 4,
    L_R_C_Ls_Rs = 5,
    L_R_C_Ls_Rs_LFE = 6,
    L_C_R_Ls_Rs_LFE = 7,
    L_R_C_LFE_Ls_Rs = 8,
    L_R_Ls_Rs_C_LFE = 9,
    L_R_C_Ls_Rs_Cs = 10,
    L_R_Ls_Rs_Lss_Rss = 11,
    L_R_C_Ls_Rs_Cs_LFE = 12,
    L_R_Ls_Rs_Lss_Rss_LFE = 13,
    L_R_C_Ls_Rs_Lc_Rc = 14,
    L_R_C_Lss_Rss_LsR_RsR = 15,
    L_R_C_Ls_Rs_Lc_Rc_LFE = 16,
    L_R_C_Lss_Rss_LsR_RsR_LFE = 17,
    L_R_C_Lss_Rss_LsR_RsR_tsL_tsR = 18,
    L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR = 19,
};

/** Orders strings ignoring the letter case of A to Z; other bytes, UTF-8 included, compare as
    unsigned bytes. Two type strings that differ only in case are one key. */
struct CaseInsensitiveStringComperator
{
    bool operator() (const std::string& a, const std::string& b) const;
};

/** Which speaker each audio channel of a programme feeds, and how much its power counts. */
class ChannelConfiguration
{
public:
    /** Throws std::out_of_range for a value outside 0 to 19. [any thread] */
    explicit ChannelConfiguration (ChannelConfigurationType configurationType);

    /** Type string of a layout; std::out_of_range outside 0 to 19. [any thread] */
    static std::string GetStringFromChannelConfigurationType (ChannelConfigurationType configurationType);

    /** Layout of a type string, ignoring letter case; std::runtime_error when none matches. [any thread] */
    static ChannelConfigurationType GetChannelConfigurationTypeFromTypeString (std::string typeString);

    /** Loudness weight of a speaker: 1.41 for surround and height speakers, 0 for LFE and
        for values outside the enumeration. [any thread] */
    static float GetChannelWeight (Channel channel);

    /** Every layout of 1 to numChannels channels, by channel count and then in table order; empty
        for 0 or fewer, all twenty from 10 on. [any thread] */
    static std::list<ChannelConfigurationType> GetAllConfigurations (int numChannels);

    /** The layout's short description ("5.1 Surround"); std::out_of_range for a type without one. [any thread] */
    static std::string GetShortDescriptionFromConfigurationType (ChannelConfigurationType configurationType);

    std::vector<Channel> channels;
    ChannelConfigurationType type;

    static const std::map<ChannelConfigurationType, std::string> AllChannelConfigurations;
    static const std::map<std::string, ChannelConfigurationType, CaseInsensitiveStringComperator>
        StringToChannelConfiguration;
    static const std::map<ChannelConfigurationType, std::string> ChannelConfigurationToString;
    static const std::map<ChannelConfigurationType, std::string> AllChannelConfigurationsShortDesc;
    static const std::map<int, std::list<ChannelConfigurationType>> PossibleConfigurationsPerNumChannels;
};

} // namespace kolu
