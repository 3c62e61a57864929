/*
 * Checks what the limiter registers with an AAX host scan by running GetEffectDescriptions against
 * a recording collection. One test compares the collection's full text snapshot with a committed
 * fixture file. Another checks the names, category, package, meters, procedures and each layout's
 * component properties field by field. A third forces failures: no effect descriptor handed out, a
 * processor factory throwing a standard exception, or one throwing a plain int. Each must return
 * the same error code, let nothing escape and leave nothing registered.
 */
#include "LimiterRegistration.h"
#include "KoluLimiterAudioProcessor.h"

#include "aax/JuceAAX_AudioSuiteHostProcessor.h"
#include "aax/RecordingAAXCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace kolu::limiter_registration_test
{
namespace
{
// Binary mode keeps line endings as stored, so the comparison with the snapshot is byte for byte;
// a file that cannot be opened yields an empty string.
std::string readText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Expected property pairs of each meter, in registration order; the two meters differ only in the
// value of property 200.
const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> inputMeter = { { 200, 0 }, { 201, 1 } };
const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> gainReductionMeter = { { 200, 2 }, { 201, 1 } };
} // namespace

// Everything the host's scan is told, against the text committed with the tests: a change to any name, code,
// meter, procedure, layout or property shows here.
TEST (LimiterRegistration, RegistersWhatTheSnapshotHolds)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (limiter::GetEffectDescriptions (&collection), AAX_SUCCESS);
    const auto expected = readText (KOLU_LIMITER_FIXTURES "/limiter-registration.txt");
    // Makes a missing or empty fixture fail on its own, not as a mismatch against the snapshot.
    ASSERT_FALSE (expected.empty());
    // On mismatch, the full current snapshot is printed so the difference can be read.
    EXPECT_EQ (collection.snapshot(), expected) << "registered now:\n" << collection.snapshot();
}

TEST (LimiterRegistration, NamesCodesMetersAndProcedures)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (limiter::GetEffectDescriptions (&collection), AAX_SUCCESS);
    ASSERT_EQ (collection.effects.size(), 1u);
    const auto& [identifier, effect] = collection.effects.front();

    EXPECT_EQ (identifier, "com.dravinaudio.KoluLimiter");
    EXPECT_EQ (effect.names, std::vector<std::string> ({ "Kolu Limiter", "Kolu True Peak Brickwall Limiter" }));
    EXPECT_EQ (effect.categories, std::vector<std::uint32_t> ({ 2u }));
    EXPECT_EQ (collection.manufacturerName, "Dravin Audio");
    EXPECT_EQ (collection.packageNames,
               std::vector<std::string> ({ "Kolu True Peak Brickwall Limiter", "Kolu Limiter" }));
    EXPECT_EQ (collection.packageVersion, 0x10001u);

    const auto firstMeter = fourCharCode ("Metr");
    ASSERT_EQ (effect.meters.size(), 2u);
    EXPECT_EQ (effect.meters[0].id, firstMeter);
    EXPECT_EQ (effect.meters[0].name, "True Peak");
    EXPECT_EQ (effect.meters[0].properties, inputMeter);
    // Meter identifiers run on from the one four-character code, so the second is firstMeter + 1.
    EXPECT_EQ (effect.meters[1].id, firstMeter + 1);
    EXPECT_EQ (effect.meters[1].name, "Gain Reduction");
    EXPECT_EQ (effect.meters[1].properties, gainReductionMeter);

    ASSERT_EQ (effect.procedures.size(), 3u);
    // Procedures are checked by position, so the order in which they are registered is part of
    // what is tested.
    EXPECT_EQ (effect.procedures[0].first, 1);
    EXPECT_EQ (effect.procedures[1].first, 0);
    EXPECT_EQ (effect.procedures[2].first, 3);
    EXPECT_EQ (effect.procedures[2].second, reinterpret_cast<AAX_ProcPtr> (&JuceAAX_AudioSuiteHostProcessor::Create));
    // The effect-parameters procedure makes the limiter's processor.
    using CreateProcessor = std::unique_ptr<AudioSuiteAudioProcessor> (*)();
    // Casts the stored procedure pointer back to the factory's signature and calls it; the
    // unique_ptr frees the processor when the test ends.
    const auto created = reinterpret_cast<CreateProcessor> (effect.procedures[1].second)();
    EXPECT_NE (dynamic_cast<KoluLimiterAudioProcessor*> (created.get()), nullptr);

    // The limiter takes every layout with as many channels out as in: those pairs of the thirteen formats a host
    // without ratings takes (one each of mono, stereo and LCR, four of four, one of five, four of six, nine of seven
    // and four of eight channels).
    ASSERT_EQ (effect.components.size(), 25u);
    // Each component must record an AddMeters call naming both meter identifiers, formatted as
    // "AddMeters 5 <first> <first+1>".
    const auto meterTaps = "AddMeters 5 " + std::to_string (firstMeter) + " " + std::to_string (firstMeter + 1);
    for (const auto& component : effect.components)
    {
        // All 25 layouts must carry the same values for properties 11 and 12.
        EXPECT_EQ (component.property (11), static_cast<AAX_CPropertyValue> (fourCharCode ("DRVN")));
        EXPECT_EQ (component.property (12), static_cast<AAX_CPropertyValue> (0x4C4D5452));
        EXPECT_EQ (component.property (102), 0) << "the limiter renders without an analysis pass";
        EXPECT_EQ (component.property (103), 0);
        EXPECT_FALSE (component.property (116).has_value()) << "the limiter has no side chain";
        EXPECT_NE (std::find (component.calls.begin(), component.calls.end(), meterTaps), component.calls.end());
    }
}

TEST (LimiterRegistration, FailuresGiveTheOneErrorAndNothingEscapes)
{
    struct Case
    {
        const char* label;
        bool handsOutDescriptor;
        // When empty, the description keeps the limiter's own factory, and the case goes through
        // GetEffectDescriptions instead of describeEffect.
        std::function<std::unique_ptr<AudioSuiteAudioProcessor>()> createProcessor; // empty: the limiter's own
    };
    const Case cases[] = {
        { "no effect descriptor", false, {} },
        { "the temporary processor throws", true,
          []() -> std::unique_ptr<AudioSuiteAudioProcessor> { throw std::runtime_error ("settings unreadable"); } },
        { "the temporary processor throws something else", true,
          []() -> std::unique_ptr<AudioSuiteAudioProcessor> { throw 42; } },
    };
    for (const auto& c : cases)
    {
        RecordingAAXCollection collection;
        collection.handsOutEffectDescriptor = c.handsOutDescriptor;
        // A fresh description for each case, so an overridden factory never carries over into the
        // next case.
        auto description = limiter::limiterEffectDescription();
        if (c.createProcessor)
            description.createProcessor = c.createProcessor;

        AAX_Result result = AAX_SUCCESS;
        // Wrapping the call makes any escaping exception, the thrown int included, fail this case
        // instead of aborting the test.
        EXPECT_NO_THROW (result = c.createProcessor ? describeEffect (&collection, description)
                                                    : limiter::GetEffectDescriptions (&collection))
            << c.label;
        // All three failures, however they arise, must give this one result.
        EXPECT_EQ (result, -20004) << c.label;
        EXPECT_TRUE (collection.effects.empty()) << c.label;
        EXPECT_TRUE (collection.packageNames.empty()) << c.label;
    }
    // A null collection must give the same error as the other failures.
    EXPECT_EQ (limiter::GetEffectDescriptions (nullptr), -20004);
}

} // namespace kolu::limiter_registration_test
