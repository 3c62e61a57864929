/*
 * Checks the channel layout table against a fixed reference. For each of the twenty layout types,
 * layoutCases holds the expected channel list, type string and sum of channel weights, and the
 * first two tests walk that table. They check the constructor, the type-to-string lookup and its
 * reverse in exact, lower and upper case; withCase builds the case variants byte by byte. The
 * remaining tests check that unknown strings and out-of-range enum values throw, the weight of
 * each single channel, the layouts offered for each channel count, a few description texts, and
 * how the case-insensitive comparator orders names.
 */
#include "presets/ChannelConfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <stdexcept>

namespace channel_configuration_test
{

using namespace kolu;

namespace
{
// One expected row per layout: the enum value, the exact text the type must print and parse from,
// the channels in their order, and the weight sum. For example, L_R_C_Ls_Rs has three front
// channels at 1 and two surround channels at 1.41, which sums to 5.82.
struct LayoutCase
{
    ChannelConfigurationType type;
    const char* typeString;
    std::vector<Channel> channels;
    // The code sums the weights in channel order as floats and compares with EXPECT_FLOAT_EQ,
    // which allows a few ulps, so 3.0f + 2 * 1.41f need not match the summed result bit for bit.
    float weightSum;
};

// Weights: 1 for front speakers, 1.41 for surround and height speakers, 0 for LFE.
const std::vector<LayoutCase> layoutCases{
    { Mono, "Mono", { mono }, 1.0f },
    { Stereo, "Stereo", { L, R }, 2.0f },
    { L_R_C, "L_R_C", { L, R, C }, 3.0f },
    { L_C_R, "L_C_R", { L, C, R }, 3.0f },
    { L_R_Ls_Rs, "L_R_Ls_Rs", { L, R, Ls, Rs }, 2.0f + 2 * 1.41f },
    { L_R_C_Ls_Rs, "L_R_C_Ls_Rs", { L, R, C, Ls, Rs }, 3.0f + 2 * 1.41f },
    { L_R_C_Ls_Rs_LFE, "L_R_C_Ls_Rs_LFE", { L, R, C, Ls, Rs, LFE }, 3.0f + 2 * 1.41f },
    { L_C_R_Ls_Rs_LFE, "L_C_R_Ls_Rs_LFE", { L, C, R, Ls, Rs, LFE }, 3.0f + 2 * 1.41f },
    { L_R_C_LFE_Ls_Rs, "L_R_C_LFE_Ls_Rs", { L, R, C, LFE, Ls, Rs }, 3.0f + 2 * 1.41f },
    { L_R_Ls_Rs_C_LFE, "L_R_Ls_Rs_C_LFE", { L, R, Ls, Rs, C, LFE }, 3.0f + 2 * 1.41f },
    { L_R_C_Ls_Rs_Cs, "L_R_C_Ls_Rs_Cs", { L, R, C, Ls, Rs, Cs }, 3.0f + 3 * 1.41f },
    { L_R_Ls_Rs_Lss_Rss, "L_R_Ls_Rs_Lss_Rss", { L, R, Ls, Rs, Lss, Rss }, 2.0f + 4 * 1.41f },
    { L_R_C_Ls_Rs_Cs_LFE, "L_R_C_Ls_Rs_Cs_LFE", { L, R, C, Ls, Rs, Cs, LFE }, 3.0f + 3 * 1.41f },
    { L_R_Ls_Rs_Lss_Rss_LFE, "L_R_Ls_Rs_Lss_Rss_LFE", { L, R, Ls, Rs, Lss, Rss, LFE }, 2.0f + 4 * 1.41f },
    { L_R_C_Ls_Rs_Lc_Rc, "L_R_C_Ls_Rs_Lc_Rc", { L, R, C, Ls, Rs, Lc, Rc }, 5.0f + 2 * 1.41f },
    { L_R_C_Lss_Rss_LsR_RsR, "L_R_C_Lss_Rss_LsR_RsR", { L, R, C, Lss, Rss, LsR, RsR }, 3.0f + 4 * 1.41f },
    { L_R_C_Ls_Rs_Lc_Rc_LFE, "L_R_C_Ls_Rs_Lc_Rc_LFE", { L, R, C, Ls, Rs, Lc, Rc, LFE }, 5.0f + 2 * 1.41f },
    { L_R_C_Lss_Rss_LsR_RsR_LFE, "L_R_C_Lss_Rss_LsR_RsR_LFE", { L, R, C, Lss, Rss, LsR, RsR, LFE }, 3.0f + 4 * 1.41f },
    { L_R_C_Lss_Rss_LsR_RsR_tsL_tsR,
      "L_R_C_Lss_Rss_LsR_RsR_tsL_tsR",
      { L, R, C, Lss, Rss, LsR, RsR, tsL, tsR },
      3.0f + 6 * 1.41f },
    { L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR,
      "L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR",
      { L, R, C, Lss, Rss, LsR, RsR, LFE, tsL, tsR },
      3.0f + 6 * 1.41f },
};

// change is a C function such as ::tolower or ::toupper; each char is cast to unsigned char first,
// because passing a negative char value (any byte above 0x7F) to these functions is undefined
// behaviour.
std::string withCase (std::string s, int (*change) (int))
{
    for (auto& c : s)
        c = static_cast<char> (change (static_cast<unsigned char> (c)));
    return s;
}
} // namespace

TEST (ChannelConfiguration, EveryLayoutHasItsChannelsTypeStringAndWeights)
{
    // Guards the table itself: a layout missing from it would simply never be visited by the loops
    // below, and twenty is also the size asserted for both description maps.
    ASSERT_EQ (layoutCases.size(), 20u);
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.typeString);
        // Building from the type alone must fill in both the stored type and the ordered channel
        // list.
        const ChannelConfiguration configuration (c.type);
        EXPECT_EQ (configuration.type, c.type);
        EXPECT_EQ (configuration.channels, c.channels);
        EXPECT_EQ (ChannelConfiguration::GetStringFromChannelConfigurationType (c.type), c.typeString);

        float sum = 0.0f;
        for (auto channel : configuration.channels)
            sum += ChannelConfiguration::GetChannelWeight (channel);
        EXPECT_FLOAT_EQ (sum, c.weightSum);
    }
}

TEST (ChannelConfiguration, TypeStringsResolveIgnoringLetterCase)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.typeString);
        // The exact, the all-lower-case and the all-upper-case spellings must all resolve to the
        // same type, so "l_r_c" and "L_R_C_" style variants differ only in case, never in result.
        EXPECT_EQ (ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (c.typeString), c.type);
        EXPECT_EQ (ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (withCase (c.typeString, ::tolower)),
                   c.type);
        EXPECT_EQ (ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (withCase (c.typeString, ::toupper)),
                   c.type);
    }
}

TEST (ChannelConfiguration, UnknownTypeStringsAreRefusedWithTheirName)
{
    struct Case
    {
        std::string input;
        std::string message;
    };
    // The message embeds the input verbatim, with no trimming. The empty name therefore leaves two
    // spaces in a row, and the trailing space of "L_R_C_Ls_Rs_LFE " shows up as a double space
    // before "does not exist". The input with non-ASCII bytes must be refused as well.
    const std::vector<Case> cases{
        { "", "Channel configuration with name  does not exist" },
        { "5.1 Surround", "Channel configuration with name 5.1 Surround does not exist" },
        { "L_R_C_Ls_Rs_LFE ", "Channel configuration with name L_R_C_Ls_Rs_LFE  does not exist" },
        { "St\xc3\xa9reo", "Channel configuration with name St\xc3\xa9reo does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        // try/catch is used instead of EXPECT_THROW so that the exact what() text can be compared;
        // a normal return falls through to ADD_FAILURE.
        try
        {
            ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (c.input);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (ChannelConfiguration, OutOfRangeTypesAreRefused)
{
    // 20 is one past the last of the twenty types and -1 is below the first; both the constructor
    // and the string lookup must throw std::out_of_range.
    for (int value : { -1, 20, 1000 })
    {
        SCOPED_TRACE (value);
        const auto type = static_cast<ChannelConfigurationType> (value);
        EXPECT_THROW (ChannelConfiguration{ type }, std::out_of_range);
        EXPECT_THROW (ChannelConfiguration::GetStringFromChannelConfigurationType (type), std::out_of_range);
    }
}

TEST (ChannelConfiguration, ChannelWeights)
{
    struct Case
    {
        int channel;
        float weight;
    };
    // Front channels weigh 1, surround, rear and top channels weigh 1.41, and LFE weighs 0. Values
    // outside the enumeration (16 and -1) also give 0 rather than throwing, unlike the layout
    // types. EXPECT_EQ requires the returned float to be exactly 1.41f.
    const std::vector<Case> cases{
        { mono, 1.0f }, { L, 1.0f },    { R, 1.0f },    { C, 1.0f },    { Lc, 1.0f },   { Rc, 1.0f },
        { Ls, 1.41f },  { Rs, 1.41f },  { Lss, 1.41f }, { Rss, 1.41f }, { LsR, 1.41f }, { RsR, 1.41f },
        { Cs, 1.41f },  { tsR, 1.41f }, { tsL, 1.41f }, { LFE, 0.0f },  { 16, 0.0f },   { -1, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChannelConfiguration::GetChannelWeight (static_cast<Channel> (c.channel)), c.weight) << c.channel;
}

TEST (ChannelConfiguration, LayoutsOfferedPerChannelCount)
{
    // Keyed by channel count. std::list equality depends on order, so each list must keep its
    // layouts in exactly this order; counts 0 and 11 must have no entry at all.
    const std::map<int, std::list<ChannelConfigurationType>> expected{
        { 1, { Mono } },
        { 2, { Stereo } },
        { 3, { L_R_C, L_C_R } },
        { 4, { L_R_Ls_Rs } },
        { 5, { L_R_C_Ls_Rs } },
        { 6,
          { L_R_C_Ls_Rs_LFE, L_C_R_Ls_Rs_LFE, L_R_C_LFE_Ls_Rs, L_R_Ls_Rs_C_LFE, L_R_C_Ls_Rs_Cs, L_R_Ls_Rs_Lss_Rss } },
        { 7, { L_R_C_Ls_Rs_Cs_LFE, L_R_Ls_Rs_Lss_Rss_LFE, L_R_C_Ls_Rs_Lc_Rc, L_R_C_Lss_Rss_LsR_RsR } },
        { 8, { L_R_C_Ls_Rs_Lc_Rc_LFE, L_R_C_Lss_Rss_LsR_RsR_LFE } },
        { 9, { L_R_C_Lss_Rss_LsR_RsR_tsL_tsR } },
        { 10, { L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR } },
    };
    EXPECT_EQ (ChannelConfiguration::PossibleConfigurationsPerNumChannels, expected);
    EXPECT_EQ (ChannelConfiguration::PossibleConfigurationsPerNumChannels.count (0), 0u);
    EXPECT_EQ (ChannelConfiguration::PossibleConfigurationsPerNumChannels.count (11), 0u);
}

TEST (ChannelConfiguration, DescriptionsAreShownAsWritten)
{
    // Both description maps hold all twenty types; the samples check that the texts come back
    // exactly as stored, spacing and capitals included.
    EXPECT_EQ (ChannelConfiguration::AllChannelConfigurations.size(), 20u);
    EXPECT_EQ (ChannelConfiguration::AllChannelConfigurationsShortDesc.size(), 20u);
    EXPECT_EQ (ChannelConfiguration::AllChannelConfigurations.at (L_R_C_Ls_Rs),
               "5.0 Surround (Left, right, center, leftSurround, rightSurround)");
    EXPECT_EQ (ChannelConfiguration::AllChannelConfigurationsShortDesc.at (L_R_C_LFE_Ls_Rs), "5.1 ITU");
    EXPECT_EQ (ChannelConfiguration::AllChannelConfigurationsShortDesc.at (L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR),
               "Atmos 7.1.2");
}

// Only ASCII A to Z are folded, and the remaining bytes compare as unsigned values. A string that
// is a prefix of another sorts first, so "" comes before "a" and "L_R_C" before "l_r_c_ls_rs".
// Strings that are equal apart from case are neither before nor after each other, so they act as
// one key.
TEST (CaseInsensitiveStringComperator, OrdersIgnoringAsciiCaseAndUtf8AsUnsignedBytes)
{
    const CaseInsensitiveStringComperator less;
    struct Case
    {
        std::string a, b;
        bool aBeforeB, bBeforeA;
    };
    const std::vector<Case> cases{
        { "stereo", "STEREO", false, false },    { "Mono", "stereo", true, false },
        { "L_R_C", "l_r_c_ls_rs", true, false }, { "", "a", true, false },
        { "Z", "\xc3\x89", true, false },        // a UTF-8 letter sorts after every ASCII name
        { "\xc3\xa9", "\xc3\x89", false, true }, // only A to Z change case; bytes compare unsigned
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a + " vs " + c.b);
        EXPECT_EQ (less (c.a, c.b), c.aBeforeB);
        EXPECT_EQ (less (c.b, c.a), c.bBeforeA);
    }
}

} // namespace channel_configuration_test
