/*
 * Describes the twenty channel layouts in one table and derives every lookup from it: type strings
 * in both directions (case-insensitive when reading text), short and long descriptions, the
 * speakers of each layout, and the layouts grouped by channel count. The table is built on first
 * use inside a function, and the small builders here fill each of the class's static maps from it
 * once. Construction and every lookup index or search those maps or the table, and throw on a
 * value or string they do not hold. Speaker loudness weights come from a separate switch and do
 * not touch the table.
 */
#include "presets/ChannelConfiguration.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kolu
{

namespace
{
// One layout: its enum value, the text stored and parsed for it, its speakers in channel order,
// and the two descriptions shown to users.
struct LayoutRow
{
    ChannelConfigurationType type;
    const char* typeString;
    std::vector<Channel> channels;
    const char* shortDescription;
    const char* longDescription;
};

// One row per layout, in value order. Descriptions are shown to users exactly as written.
const std::vector<LayoutRow>& layoutRows()
{
    // rowOf indexes this vector by the enum value, so row i must hold type i. An inserted or
    // reordered row would give every later type another layout's speakers and strings.
    static const std::vector<LayoutRow> rows{
        { Mono, "Mono", { mono }, "Mono", "Mono" },
        { Stereo, "Stereo", { L, R }, "Stereo", "Stereo" },
        { L_R_C, "L_R_C", { L, R, C }, "L R C", "L R C (left, right, center)" },
        { L_C_R, "L_C_R", { L, C, R }, "L C R", "L C R (left, center, right)" },
        { L_R_Ls_Rs,
          "L_R_Ls_Rs",
          { L, R, Ls, Rs },
          "L R Ls Rs",
          "L R Ls Rs (left, right, leftSurround, rightSurround)" },
        { L_R_C_Ls_Rs,
          "L_R_C_Ls_Rs",
          { L, R, C, Ls, Rs },
          "5.0 Surround",
          "5.0 Surround (Left, right, center, leftSurround, rightSurround)" },
        { L_R_C_Ls_Rs_LFE,
          "L_R_C_Ls_Rs_LFE",
          { L, R, C, Ls, Rs, LFE },
          "5.1 Surround",
          "5.1 Surround (left, right, center, leftSurround, rightSurround, LFE)" },
        { L_C_R_Ls_Rs_LFE,
          "L_C_R_Ls_Rs_LFE",
          { L, C, R, Ls, Rs, LFE },
          "5.1 Film",
          "5.1 Film (left, center, right, leftSurround, rightSurround, LFE)" },
        { L_R_C_LFE_Ls_Rs,
          "L_R_C_LFE_Ls_Rs",
          { L, R, C, LFE, Ls, Rs },
          "5.1 ITU",
          "5.1 ITU (left, right, center, LFE, leftSurround, rightSurround)" },
        { L_R_Ls_Rs_C_LFE,
          "L_R_Ls_Rs_C_LFE",
          { L, R, Ls, Rs, C, LFE },
          "5.1 DTS",
          "5.1 DTS (left, right, leftSurround, rightSurround, center, LFE)" },
        { L_R_C_Ls_Rs_Cs,
          "L_R_C_Ls_Rs_Cs",
          { L, R, C, Ls, Rs, Cs },
          "6.0 Cinema",
          "6.0 Cinema (left, right, centre, leftSurround, rightSurround, centreSurround)" },
        { L_R_Ls_Rs_Lss_Rss,
          "L_R_Ls_Rs_Lss_Rss",
          { L, R, Ls, Rs, Lss, Rss },
          "6.0 Music",
          "6.0 Music (left, right, leftSurround, rightSurround, leftSurroundSide, rightSurroundSide)" },
        { L_R_C_Ls_Rs_Cs_LFE,
          "L_R_C_Ls_Rs_Cs_LFE",
          { L, R, C, Ls, Rs, Cs, LFE },
          "6.1 Cinema",
          "6.1 Cinema (left, right, centre, leftSurround, rightSurround, centreSurround, LFE)" },
        { L_R_Ls_Rs_Lss_Rss_LFE,
          "L_R_Ls_Rs_Lss_Rss_LFE",
          { L, R, Ls, Rs, Lss, Rss, LFE },
          "6.1 Music",
          "6.1 Music (left, right, leftSurround, rightSurround, leftSurroundSide, rightSurroundSide, LFE)" },
        { L_R_C_Ls_Rs_Lc_Rc,
          "L_R_C_Ls_Rs_Lc_Rc",
          { L, R, C, Ls, Rs, Lc, Rc },
          "7.0 SDDS",
          "7.0 SDDS (left, right, centre, leftSurround, rightSurround, leftCentre, rightCentre)" },
        { L_R_C_Lss_Rss_LsR_RsR,
          "L_R_C_Lss_Rss_LsR_RsR",
          { L, R, C, Lss, Rss, LsR, RsR },
          "7.0 DTS",
          "7.0 DTS (left, right, centre, leftSurroundSide, rightSurroundSide, leftSurroundRear, rightSurroundRear)" },
        { L_R_C_Ls_Rs_Lc_Rc_LFE,
          "L_R_C_Ls_Rs_Lc_Rc_LFE",
          { L, R, C, Ls, Rs, Lc, Rc, LFE },
          "7.1 SDDS",
          "7.1 SDDS (left, right, centre, leftSurround, rightSurround, leftCentre, rightCentre, LFE)" },
        { L_R_C_Lss_Rss_LsR_RsR_LFE,
          "L_R_C_Lss_Rss_LsR_RsR_LFE",
          { L, R, C, Lss, Rss, LsR, RsR, LFE },
          "7.1 DTS",
          "7.1 DTS (left, right, centre, leftSurroundSide, rightSurroundSide, leftSurroundRear, rightSurroundRear, "
          "LFE)" },
        { L_R_C_Lss_Rss_LsR_RsR_tsL_tsR,
          "L_R_C_Lss_Rss_LsR_RsR_tsL_tsR",
          { L, R, C, Lss, Rss, LsR, RsR, tsL, tsR },
          "Atmos 7.0.2",
          "Atmos 7.0.2 (left, right, centre, leftSurroundSide, rightSurroundSide, leftSurroundRear, "
          "rightSurroundRear, topSideLeft, topSideRight)" },
        { L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR,
          "L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR",
          { L, R, C, Lss, Rss, LsR, RsR, LFE, tsL, tsR },
          "Atmos 7.1.2",
          "Atmos 7.1.2 (left, right, centre, leftSurroundSide, rightSurroundSide, leftSurroundRear, "
          "rightSurroundRear, LFE, topSideLeft, topSideRight)" },
    };
    return rows;
}

// Builds a type-to-text map from one const char* field of every row, chosen by member pointer:
// tableOf (&LayoutRow::typeString) maps Stereo to "Stereo".
template <typename Value>
std::map<ChannelConfigurationType, std::string> tableOf (Value LayoutRow::*member)
{
    std::map<ChannelConfigurationType, std::string> table;
    for (const auto& row : layoutRows())
        table[row.type] = row.*member;
    return table;
}

// Keys are ordered by the case-insensitive comparator, so "stereo", "STEREO" and "Stereo" all find
// Stereo. If two type strings differed only in case, the later row would overwrite the earlier
// one.
std::map<std::string, ChannelConfigurationType, CaseInsensitiveStringComperator> typeStringTable()
{
    std::map<std::string, ChannelConfigurationType, CaseInsensitiveStringComperator> table;
    for (const auto& row : layoutRows())
        table[row.typeString] = row.type;
    return table;
}

// Groups layouts by speaker count: 3 maps to L_R_C then L_C_R, 6 maps to the six values 6 through
// 11, and 10 maps only to L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR.
std::map<int, std::list<ChannelConfigurationType>> layoutsPerChannelCount()
{
    std::map<int, std::list<ChannelConfigurationType>> table;
    for (const auto& row : layoutRows()) // value order is the order offered to the user
        table[static_cast<int> (row.channels.size())].push_back (row.type);
    return table;
}

const LayoutRow& rowOf (ChannelConfigurationType type)
{
    // The range check is needed because both enumerations have a fixed int type, so a value read
    // from stored state can be any int. Then -1 or 20 throw instead of indexing past the vector.
    const auto index = static_cast<int> (type);
    if (index < 0 || index >= static_cast<int> (layoutRows().size()))
        throw std::out_of_range ("Unknown channel configuration type " + std::to_string (index));
    return layoutRows()[static_cast<std::size_t> (index)];
}

// Takes its argument by value and returns the lowered copy, so each comparison in the map's
// comparator lowers both keys anew.
std::string lowerCase (std::string s)
{
    // tolower is only defined for values of unsigned char (and EOF): UTF-8 bytes above 127
    // would be negative as plain char.
    std::transform (s.begin(), s.end(), s.begin(),
                    [] (char c) { return static_cast<char> (std::tolower (static_cast<unsigned char> (c))); });
    return s;
}
} // namespace

// Returns true only when a sorts strictly before b after lowering. So neither of "L_R_C" and
// "l_r_c" is less than the other, and the map treats them as one key.
bool CaseInsensitiveStringComperator::operator() (const std::string& a, const std::string& b) const
{
    // std::string's compare orders bytes as unsigned char, as strcmp does.
    return lowerCase (a).compare (lowerCase (b)) < 0;
}

// These maps are filled during static initialisation of this file. layoutRows() builds its table
// on its first call, so the table exists before any of them reads it.
const std::map<ChannelConfigurationType, std::string> ChannelConfiguration::AllChannelConfigurations =
    tableOf (&LayoutRow::longDescription);
const std::map<std::string, ChannelConfigurationType, CaseInsensitiveStringComperator>
    ChannelConfiguration::StringToChannelConfiguration = typeStringTable();
const std::map<ChannelConfigurationType, std::string> ChannelConfiguration::ChannelConfigurationToString =
    tableOf (&LayoutRow::typeString);
const std::map<ChannelConfigurationType, std::string> ChannelConfiguration::AllChannelConfigurationsShortDesc =
    tableOf (&LayoutRow::shortDescription);
const std::map<int, std::list<ChannelConfigurationType>> ChannelConfiguration::PossibleConfigurationsPerNumChannels =
    layoutsPerChannelCount();

// Copies the layout's speaker list. For a value outside 0 to 19, rowOf throws std::out_of_range
// before any member is set.
ChannelConfiguration::ChannelConfiguration (ChannelConfigurationType configurationType)
    : channels (rowOf (configurationType).channels), type (configurationType)
{
}

// map::at throws std::out_of_range for a type with no entry.
std::string ChannelConfiguration::GetStringFromChannelConfigurationType (ChannelConfigurationType configurationType)
{
    return ChannelConfigurationToString.at (configurationType);
}

// The argument is used directly as the search key and the comparator lowers it, so
// "l_r_c_ls_rs_lfe" finds L_R_C_Ls_Rs_LFE.
ChannelConfigurationType ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (std::string typeString)
{
    const auto found = StringToChannelConfiguration.find (typeString);
    if (found == StringToChannelConfiguration.end())
        throw std::runtime_error ("Channel configuration with name " + typeString + " does not exist");
    return found->second;
}

float ChannelConfiguration::GetChannelWeight (Channel channel)
{
    // Front and centre speakers weigh 1, every surround, rear and height speaker 1.41, and LFE 0.
    // The default branch gives 0 to any int outside the enumeration.
    switch (channel)
    {
        case mono:
        case L:
        case R:
        case C:
        case Lc:
        case Rc:
            return 1.0f;
        case Ls:
        case Rs:
        case Lss:
        case Rss:
        case LsR:
        case RsR:
        case Cs:
        case tsR:
        case tsL:
            return 1.41f;
        case LFE:
        default:
            return 0.0f;
    }
}

std::list<ChannelConfigurationType> ChannelConfiguration::GetAllConfigurations (int numChannels)
{
    // Walks counts upward from 1, appends each count's layouts in table order, and stops at the
    // first count with no layout. With 3 the result is Mono, Stereo, L_R_C, L_C_R. Counts 1 to 10
    // each have layouts, so 10 or more returns all twenty.
    std::list<ChannelConfigurationType> result;
    for (int count = 1; count <= numChannels; ++count)
    {
        const auto layouts = PossibleConfigurationsPerNumChannels.find (count);
        if (layouts == PossibleConfigurationsPerNumChannels.end())
            break;
        result.insert (result.end(), layouts->second.begin(), layouts->second.end());
    }
    return result;
}

// Same lookup as the type string, done on the short-description map.
std::string ChannelConfiguration::GetShortDescriptionFromConfigurationType (ChannelConfigurationType configurationType)
{
    return AllChannelConfigurationsShortDesc.at (configurationType);
}

} // namespace kolu
