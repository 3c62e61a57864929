#include "aax/AAXEffectRegistration.h"
#include "aax/AAXStemFormats.h"
#include "aax/RecordingAAXCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace aax_effect_registration_test
{
using namespace kolu;

namespace
{
/** A processor with stereo main buses that takes every layout, an optional mono side-chain bus, and settable
    answers to the two analysis hooks. */
class DescribedProcessor : public AudioSuiteAudioProcessor
{
public:
    explicit DescribedProcessor (bool analysisAnswers = true, bool withSideChain = false)
        : AudioSuiteAudioProcessor (busesFor (withSideChain)), answers (analysisAnswers)
    {
    }

    static BusesProperties busesFor (bool withSideChain)
    {
        auto buses = BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
        if (withSideChain)
            buses = buses.withInput ("Side chain", juce::AudioChannelSet::mono(), true);
        return buses;
    }

    bool audioSuiteRequiresAnalysis() override { return answers; }
    bool audioSuiteOptionalAnalysis() override { return answers; }

    const juce::String getName() const override { return "Test Effect"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    bool answers;
};

/** The described processor with one parameter of each category given, named after its position. */
class MeteredProcessor : public DescribedProcessor
{
public:
    explicit MeteredProcessor (const std::vector<juce::AudioProcessorParameter::Category>& categories)
    {
        for (std::size_t i = 0; i < categories.size(); ++i)
        {
            const auto id = "p" + juce::String (i);
            addParameter (
                new juce::AudioParameterFloat (juce::ParameterID{ id, 1 }, "Parameter " + juce::String (i),
                                               juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                               juce::AudioParameterFloatAttributes().withCategory (categories[i])));
        }
    }
};

void createGui() {}
void createParameters() {}
void createHostProcessor() {}
void process (void* const[], const void*) {}

AAXEffectDescription descriptionFor (std::function<std::unique_ptr<AudioSuiteAudioProcessor>()> create)
{
    AAXEffectDescription description;
    description.name = "Test Effect";
    description.effectIdentifier = "com.example.testeffect";
    description.manufacturerName = "Example Maker";
    description.manufacturerCode = fourCharCode ("EXMP");
    description.productCode = fourCharCode ("TEST");
    description.category = 0x200;
    description.packageVersion = 0x10301;
    description.createProcessor = std::move (create);
    description.createEffectGui = createGui;
    description.createEffectParameters = createParameters;
    description.createHostProcessor = createHostProcessor;
    description.processProc = process;
    return description;
}

AAXEffectDescription plainDescription (bool analysisAnswers = true, bool withSideChain = false)
{
    return descriptionFor ([=] { return std::make_unique<DescribedProcessor> (analysisAnswers, withSideChain); });
}

const RecordingAAXCollection::Effect& onlyEffect (const RecordingAAXCollection& collection)
{
    EXPECT_EQ (collection.effects.size(), 1u);
    return collection.effects.front().second;
}

std::vector<AAX_EProperty> idsOf (const RecordingAAXCollection::Component& component)
{
    std::vector<AAX_EProperty> ids;
    for (const auto& [id, value] : component.properties)
        ids.push_back (id);
    return ids;
}

const std::vector<std::string> algorithmContext = {
    "AddAudioIn 0",       "AddAudioOut 1",      "AddAudioBufferLength 2", "AddDataInPort 3 4",
    "AddPrivateData 4 8", "AddPrivateData 5 8", "AddProcessProc_Native",
};
} // namespace

TEST (AAXEffectRegistration, AHostWithoutRatingsGetsEveryPairOfTheFirstThirteenFormats)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (describeEffect (&collection, plainDescription()), AAX_SUCCESS);

    const auto& effect = onlyEffect (collection);
    ASSERT_EQ (effect.components.size(), 13u * 13u);

    const std::vector<AAX_EProperty> order = { 11, 12, 60, 51, 52, 13, 14, 102, 103, 304, 351 };
    const auto& formats = AAXStemFormats::all();
    DescribedProcessor reference;
    for (std::size_t i = 0; i < effect.components.size(); ++i)
    {
        const auto& component = effect.components[i];
        const auto& in = formats[i / 13];
        const auto& out = formats[i % 13];
        ASSERT_EQ (idsOf (component), order) << "component " << i;
        EXPECT_EQ (component.calls, algorithmContext) << "component " << i;
        EXPECT_EQ (component.property (11), static_cast<AAX_CPropertyValue> (fourCharCode ("EXMP")));
        EXPECT_EQ (component.property (12), static_cast<AAX_CPropertyValue> (fourCharCode ("TEST")));
        EXPECT_EQ (component.property (60), 1);
        EXPECT_EQ (component.property (51), in.format) << "component " << i;
        EXPECT_EQ (component.property (52), out.format) << "component " << i;
        EXPECT_EQ (component.property (13),
                   reference.getAAXPluginIDForMainBusConfig (in.channelSet(), out.channelSet(), false));
        EXPECT_EQ (component.property (14),
                   reference.getAAXPluginIDForMainBusConfig (in.channelSet(), out.channelSet(), true));
        EXPECT_EQ (component.property (102), 1);
        EXPECT_EQ (component.property (103), 1);
        EXPECT_EQ (component.property (304), 0);
        EXPECT_EQ (component.property (351), 1);
    }
}

TEST (AAXEffectRegistration, AHostThatRatesFormatsGetsOnlyRatedPairs)
{
    RecordingAAXCollection collection;
    collection.stemFormatRatings = std::map<AAX_EStemFormat, AAX_CPropertyValue>{
        { makeStemFormat (0, 1), 2 },       // mono
        { makeStemFormat (1, 2), 2 },       // stereo
        { makeStemFormat (6, 6), 1 },       // 5.1, rated but not supported
        { AAXStemFormats::ambisonics2, 2 }, // second order, which also answers for first order
    };
    ASSERT_EQ (describeEffect (&collection, plainDescription()), AAX_SUCCESS);

    const auto& effect = onlyEffect (collection);
    const std::vector<AAX_EStemFormat> taken = { makeStemFormat (0, 1), makeStemFormat (1, 2),
                                                 AAXStemFormats::ambisonics1, AAXStemFormats::ambisonics2 };
    ASSERT_EQ (effect.components.size(), taken.size() * taken.size());
    std::size_t i = 0;
    for (auto in : taken)
        for (auto out : taken)
        {
            EXPECT_EQ (effect.components[i].property (51), in) << "component " << i;
            EXPECT_EQ (effect.components[i].property (52), out) << "component " << i;
            ++i;
        }
}

TEST (AAXEffectRegistration, DescriptorNamesProceduresAndPackage)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (describeEffect (&collection, plainDescription()), AAX_SUCCESS);
    const auto& effect = onlyEffect (collection);

    EXPECT_EQ (effect.names, std::vector<std::string> ({ "Test Effect" }));
    EXPECT_EQ (effect.categories, std::vector<std::uint32_t> ({ 0x200u }));
    ASSERT_EQ (effect.procedures.size(), 3u);
    EXPECT_EQ (effect.procedures[0], std::make_pair (1, AAX_ProcPtr (createGui)));
    EXPECT_EQ (effect.procedures[1], std::make_pair (0, AAX_ProcPtr (createParameters)));
    EXPECT_EQ (effect.procedures[2], std::make_pair (3, AAX_ProcPtr (createHostProcessor)));
    EXPECT_EQ (collection.effects.front().first, "com.example.testeffect");
    EXPECT_EQ (collection.manufacturerName, "Example Maker");
    EXPECT_EQ (collection.packageNames, std::vector<std::string> ({ "Test Effect", "Test Effect" }));
    EXPECT_EQ (collection.packageVersion, 0x10301u);

    // The effect is added only once it is completely described.
    const auto added = std::find (collection.log.begin(), collection.log.end(), "AddEffect com.example.testeffect");
    ASSERT_NE (added, collection.log.end());
    EXPECT_EQ (std::find (added, collection.log.end(), "AddComponent"), collection.log.end());
}

TEST (AAXEffectRegistration, MeterParametersBecomeMetersWithTheirKindAndTaps)
{
    using Category = juce::AudioProcessorParameter::Category;
    const std::vector<Category> categories = {
        Category::genericParameter, Category::inputMeter,
        Category::inputGain,        Category::compressorLimiterGainReductionMeter,
        Category::outputGain,       Category::otherMeter,
        Category::analysisMeter
    };
    // Only meter categories count; each meter's kind is its offset from the input meter.
    struct Expected
    {
        const char* name;
        AAX_CPropertyValue kind;
    };
    const Expected expected[] = {
        { "Parameter 1", 0 }, { "Parameter 3", 2 }, { "Parameter 5", 5 }, { "Parameter 6", 4 }
    };

    RecordingAAXCollection collection;
    ASSERT_EQ (
        describeEffect (&collection, descriptionFor ([&] { return std::make_unique<MeteredProcessor> (categories); })),
        AAX_SUCCESS);
    const auto& effect = onlyEffect (collection);
    ASSERT_EQ (effect.meters.size(), std::size (expected));
    std::string taps = "AddMeters 5";
    for (std::size_t i = 0; i < effect.meters.size(); ++i)
    {
        const auto& meter = effect.meters[i];
        EXPECT_EQ (meter.id, fourCharCode ("Metr") + i) << expected[i].name;
        EXPECT_EQ (meter.name, expected[i].name);
        EXPECT_EQ (meter.properties,
                   (std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>>{ { 200, expected[i].kind }, { 201, 1 } }))
            << expected[i].name;
        taps += " " + std::to_string (meter.id);
    }

    // The meter taps take the place of the placeholder field in every component's algorithm context.
    auto context = algorithmContext;
    context[5] = taps;
    for (const auto& component : effect.components)
        EXPECT_EQ (component.calls, context);
}

TEST (AAXEffectRegistration, TheLongNameComesSecondAndNamesThePackageFirst)
{
    auto description = plainDescription();
    description.description = "Test Effect Deluxe";
    RecordingAAXCollection collection;
    ASSERT_EQ (describeEffect (&collection, description), AAX_SUCCESS);
    EXPECT_EQ (onlyEffect (collection).names, std::vector<std::string> ({ "Test Effect", "Test Effect Deluxe" }));
    EXPECT_EQ (collection.packageNames, std::vector<std::string> ({ "Test Effect Deluxe", "Test Effect" }));
}

TEST (AAXEffectRegistration, AnalysisPropertiesFollowTheProcessorsHooks)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (describeEffect (&collection, plainDescription (false)), AAX_SUCCESS);
    for (const auto& component : onlyEffect (collection).components)
    {
        EXPECT_EQ (component.property (102), 0);
        EXPECT_EQ (component.property (103), 0);
    }
}

TEST (AAXEffectRegistration, AMonoSideChainBusAddsItsInputAndProperty)
{
    RecordingAAXCollection collection;
    ASSERT_EQ (describeEffect (&collection, plainDescription (true, true)), AAX_SUCCESS);
    const auto& component = onlyEffect (collection).components.front();
    EXPECT_EQ (idsOf (component).back(), 116);
    EXPECT_EQ (component.property (116), 1);
    EXPECT_NE (std::find (component.calls.begin(), component.calls.end(), "AddSideChainIn 7"), component.calls.end());
}

TEST (AAXEffectRegistration, FailuresEndInTheOneErrorResultAndNothingEscapes)
{
    struct Case
    {
        const char* label;
        std::function<void (RecordingAAXCollection&)> setUp;
        AAXEffectDescription description;
        AAX_Result expected;
        bool effectAdded;
    };
    const Case cases[] = {
        { "no effect descriptor", [] (RecordingAAXCollection& c) { c.handsOutEffectDescriptor = false; },
          plainDescription(), AAX_ERROR_NO_EFFECT_DESCRIPTOR, false },
        { "the processor's constructor throws", [] (RecordingAAXCollection&) {},
          descriptionFor ([]() -> std::unique_ptr<AudioSuiteAudioProcessor>
                          { throw std::runtime_error ("settings file unreadable"); }),
          AAX_ERROR_NO_EFFECT_DESCRIPTOR, false },
        { "the processor's constructor throws something else", [] (RecordingAAXCollection&) {},
          descriptionFor ([]() -> std::unique_ptr<AudioSuiteAudioProcessor> { throw 42; }),
          AAX_ERROR_NO_EFFECT_DESCRIPTOR, false },
        { "every host call fails: not acted on", [] (RecordingAAXCollection& c) { c.answer = -1; }, plainDescription(),
          AAX_SUCCESS, true },
        { "no component descriptors: pairs skipped",
          [] (RecordingAAXCollection& c) { c.handsOutComponentDescriptors = false; }, plainDescription(), AAX_SUCCESS,
          true },
        { "no description host: unrated formats", [] (RecordingAAXCollection& c) { c.hasDescriptionHost = false; },
          plainDescription(), AAX_SUCCESS, true },
    };
    for (const auto& c : cases)
    {
        RecordingAAXCollection collection;
        c.setUp (collection);
        AAX_Result result = 0;
        EXPECT_NO_THROW (result = describeEffect (&collection, c.description)) << c.label;
        EXPECT_EQ (result, c.expected) << c.label;
        EXPECT_EQ (collection.effects.size(), c.effectAdded ? 1u : 0u) << c.label;
    }
    EXPECT_EQ (describeEffect (nullptr, plainDescription()), AAX_ERROR_NO_EFFECT_DESCRIPTOR);
}
} // namespace aax_effect_registration_test
