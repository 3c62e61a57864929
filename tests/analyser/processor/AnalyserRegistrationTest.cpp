#include "processor/AnalyserRegistration.h"

#include "aax/AAXStemFormats.h"
#include "aax/JuceAAX_AudioSuiteHostProcessor.h"
#include "aax/RecordingAAXCollection.h"

#include <gtest/gtest.h>

namespace kolu::analyser_registration_test
{

TEST (AnalyserRegistration, DescribesTheAnalyserToAHostWithoutRatings)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (GetEffectDescriptions (&collection), AAX_SUCCESS);
    ASSERT_EQ (collection.effects.size(), 1u);
    const auto& [identifier, effect] = collection.effects.front();

    EXPECT_EQ (identifier, "com.dravinaudio.KoluLoudnessSuite");
    EXPECT_EQ (effect.names, std::vector<std::string> ({ "Kolu Loudness Suite" }));
    EXPECT_EQ (effect.categories, std::vector<std::uint32_t> ({ 0x200u }));
    EXPECT_EQ (collection.manufacturerName, "Dravin Audio");
    EXPECT_EQ (collection.packageNames, std::vector<std::string> ({ "Kolu Loudness Suite", "Kolu Loudness Suite" }));
    EXPECT_EQ (collection.packageVersion, 0x10301u);

    ASSERT_EQ (effect.procedures.size(), 3u);
    EXPECT_EQ (effect.procedures[0].first, 1);
    EXPECT_EQ (effect.procedures[1].first, 0);
    EXPECT_EQ (effect.procedures[2].first, 3);
    EXPECT_EQ (effect.procedures[2].second, reinterpret_cast<AAX_ProcPtr> (&JuceAAX_AudioSuiteHostProcessor::Create));

    // Every pair of the first thirteen formats that the meter carries: as many channels out as in (one each of
    // mono, stereo and LCR, four pairs of four, one of five, four of six, nine of seven and four of eight).
    ASSERT_EQ (effect.components.size(), 25u);
    for (const auto& component : effect.components)
    {
        EXPECT_EQ (component.property (11), static_cast<AAX_CPropertyValue> (fourCharCode ("DRVN")));
        EXPECT_EQ (component.property (12), static_cast<AAX_CPropertyValue> (fourCharCode ("KOLU")));
        EXPECT_EQ (component.property (102), 1) << "the analyser needs an analysis pass";
        EXPECT_EQ (component.property (103), 1);
        EXPECT_FALSE (component.property (116).has_value()) << "the analyser has no side chain";
    }
}

TEST (AnalyserRegistration, AHostThatRatesFormatsGetsOnlyRatedPairs)
{
    RecordingAAXCollection collection;
    collection.stemFormatRatings = std::map<AAX_EStemFormat, AAX_CPropertyValue>{ { makeStemFormat (1, 2), 2 },
                                                                                  { AAXStemFormats::ambisonics2, 2 },
                                                                                  { makeStemFormat (6, 6), 0 } };
    ASSERT_EQ (GetEffectDescriptions (&collection), AAX_SUCCESS);
    // Stereo, first-order ambisonics (asked as second order) and second order, each with itself out.
    EXPECT_EQ (collection.effects.front().second.components.size(), 3u);

    RecordingAAXCollection withoutDescriptor;
    withoutDescriptor.handsOutEffectDescriptor = false;
    EXPECT_EQ (GetEffectDescriptions (&withoutDescriptor), AAX_ERROR_NO_EFFECT_DESCRIPTOR);
    EXPECT_TRUE (withoutDescriptor.effects.empty());
}

} // namespace kolu::analyser_registration_test
