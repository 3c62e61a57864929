/*
 * Describes one effect to an AAX host. describeEffect turns a null collection and any exception
 * into an error code. describe builds a temporary processor to read its names, meter parameters
 * and bus rules, then adds one component for each pair of input and output stem formats that both
 * the host and the processor accept. Every component declares the same algorithm fields, meter ids
 * and identifying properties, differing in its formats and plug-in ids. JUCE stays initialised for
 * the whole description.
 */
#include "AAXEffectRegistration.h"

#include "AAXStemFormats.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kolu
{

namespace
{
// Falls back to the formats up to highestIndexWithoutRating when the host gives no feature info,
// fails to report a level, does not rate by property or gives no rating map.
bool hostSupports (AAX_EStemFormat format, const AAX_IFeatureInfo* featureInfo)
{
    if (featureInfo != nullptr)
    {
        AAXSupportLevel level = AAXSupportLevel::unsupported;
        if (featureInfo->SupportLevel (level) == AAX_SUCCESS && level == AAXSupportLevel::byProperty)
        {
            // Hosts that rate formats have been seen to leave out first-order ambisonics while they take
            // second-order: the second-order rating answers for both.
            if (format == AAXStemFormats::ambisonics1)
                format = AAXStemFormats::ambisonics2;
            // A host that rates formats takes only those it rates as supported.
            if (const auto* ratings = featureInfo->AcquireProperties(); ratings != nullptr)
            {
                // A format missing from the map counts as unsupported, as does any rating other
                // than supported.
                AAX_CPropertyValue rating = 0;
                return ratings->GetProperty (format, &rating) &&
                       rating == static_cast<AAX_CPropertyValue> (AAXSupportLevel::supported);
            }
        }
    }
    return stemFormatIndex (format) <= AAXStemFormats::highestIndexWithoutRating;
}

// Only the first input and first output bus change; further buses, such as a side-chain, keep
// their current layout in the check.
bool acceptsMainBuses (juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                       const juce::AudioChannelSet& output)
{
    auto layout = processor.getBusesLayout();
    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = input;
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = output;
    return processor.checkBusesLayoutSupported (layout);
}

const char* longNameOf (const AAXEffectDescription& description)
{
    // Without a separate description the short name also serves as the long one.
    return description.description != nullptr ? description.description : description.name;
}

bool isMeter (const juce::AudioProcessorParameter& parameter)
{
    // A category counts as a meter when its upper 16 bits equal inputMeter's, whatever its lower
    // bits hold.
    constexpr auto kindMask = 0xffff0000u;
    return (static_cast<unsigned> (parameter.getCategory()) & kindMask) ==
           (static_cast<unsigned> (juce::AudioProcessorParameter::inputMeter) & kindMask);
}

/** The processor's meter parameters, in parameter order. */
std::vector<juce::AudioProcessorParameter*> metersOf (juce::AudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> meters;
    for (auto* parameter : processor.getParameters())
        if (parameter != nullptr && isMeter (*parameter))
            meters.push_back (parameter);
    return meters;
}

std::vector<AAX_CTypeID> describeMeters (AAX_IEffectDescriptor& descriptor,
                                         const std::vector<juce::AudioProcessorParameter*>& meters)
{
    std::vector<AAX_CTypeID> ids;
    for (auto* meter : meters)
    {
        // Ids run on from AAX_FIRST_METER_ID in parameter order; each id is taken before the
        // property map is requested, so the list holds one id per meter.
        const auto id = AAX_FIRST_METER_ID + static_cast<AAX_CTypeID> (ids.size());
        ids.push_back (id);
        // The host knows input, output, gain-reduction, analysis and other meters; anything further is "other".
        const auto type = static_cast<int> (meter->getCategory()) - juce::AudioProcessorParameter::inputMeter;
        auto* properties = descriptor.NewPropertyMap();
        if (properties == nullptr)
            continue;
        properties->AddProperty (AAXProperty::meterType, std::clamp<AAX_CPropertyValue> (type, 0, AAX_LAST_METER_TYPE));
        properties->AddProperty (AAXProperty::meterOrientation, 1);
        // Meter names are cut to 1024 characters.
        descriptor.AddMeterDescription (id, meter->getName (1024).toRawUTF8(), properties);
    }
    return ids;
}

void describeComponent (AAX_IComponentDescriptor& component, AudioSuiteAudioProcessor& processor,
                        const AAXEffectDescription& description, const std::vector<AAX_CTypeID>& meterIds,
                        AAX_EStemFormat inputFormat, AAX_EStemFormat outputFormat, const juce::AudioChannelSet& input,
                        const juce::AudioChannelSet& output)
{
    component.AddAudioIn (AAXAlgorithmField::audioIn);
    component.AddAudioOut (AAXAlgorithmField::audioOut);
    component.AddAudioBufferLength (AAXAlgorithmField::bufferLength);
    component.AddDataInPort (AAXAlgorithmField::bypass, sizeof (std::int32_t));
    component.AddPrivateData (AAXAlgorithmField::pluginInstance, sizeof (void*));
    // Without meter parameters the meter-tap field is a pointer-sized placeholder: the host's algorithm
    // context allows no gaps.
    if (meterIds.empty())
        component.AddPrivateData (AAXAlgorithmField::meterTaps, sizeof (std::uintptr_t));
    else
        component.AddMeters (AAXAlgorithmField::meterTaps, meterIds.data(),
                             static_cast<std::uint32_t> (meterIds.size()));

    // Without a property map the process procedure below is added with a null map and the
    // side-chain goes unflagged.
    auto* properties = component.NewPropertyMap();
    if (properties != nullptr)
    {
        properties->AddProperty (AAXProperty::manufacturerCode,
                                 static_cast<AAX_CPropertyValue> (description.manufacturerCode));
        properties->AddProperty (AAXProperty::productCode, static_cast<AAX_CPropertyValue> (description.productCode));
        properties->AddProperty (AAXProperty::canBypass, 1);
        properties->AddProperty (AAXProperty::inputStemFormat, inputFormat);
        properties->AddProperty (AAXProperty::outputStemFormat, outputFormat);
        // Plug-in ids come from the processor for this bus pair, once for native and once for
        // AudioSuite use.
        properties->AddProperty (AAXProperty::pluginIdNative,
                                 processor.getAAXPluginIDForMainBusConfig (input, output, false));
        properties->AddProperty (AAXProperty::pluginIdAudioSuite,
                                 processor.getAAXPluginIDForMainBusConfig (input, output, true));
        properties->AddProperty (AAXProperty::requiresAnalysis, processor.audioSuiteRequiresAnalysis() ? 1 : 0);
        properties->AddProperty (AAXProperty::optionalAnalysis, processor.audioSuiteOptionalAnalysis() ? 1 : 0);
        properties->AddProperty (AAXProperty::property304, 0);
        properties->AddProperty (AAXProperty::property351, 1);
    }

    // A side-chain input is declared only when the processor's second input bus is mono.
    if (processor.getBusCount (true) > 1 && processor.getChannelLayoutOfBus (true, 1) == juce::AudioChannelSet::mono())
    {
        component.AddSideChainIn (AAXAlgorithmField::sideChainIn);
        if (properties != nullptr)
            properties->AddProperty (AAXProperty::monoSideChain, 1);
    }

    component.AddProcessProc_Native (description.processProc, properties);
}

AAX_Result describe (AAX_ICollection& collection, const AAXEffectDescription& description)
{
    // Keeps the JUCE framework initialised until describe returns, covering the processor's
    // creation and destruction.
    const juce::ScopedJuceInitialiser_GUI framework;

    const AAX_IFeatureInfo* featureInfo = nullptr;
    if (auto* host = collection.DescriptionHost())
        featureInfo = host->AcquireStemFormatFeatureProperties();

    auto* descriptor = collection.NewDescriptor();
    if (descriptor == nullptr)
        return AAX_ERROR_NO_EFFECT_DESCRIPTOR;

    {
        // The processor lives only in this block, so it is gone before the effect is handed to the
        // collection.
        auto processor = description.createProcessor();
        if (processor == nullptr)
            return AAX_ERROR_NO_EFFECT_DESCRIPTOR;

        // The order becomes short name, long name, then the processor's alternates;
        // removeDuplicates keeps the first of each, compared case-sensitively, so a missing
        // description leaves the short name once.
        auto names = processor->getAlternateDisplayNames();
        names.insert (0, longNameOf (description));
        names.insert (0, description.name);
        names.removeDuplicates (false);
        for (const auto& name : names)
            descriptor->AddName (name.toRawUTF8());

        descriptor->AddCategory (description.category);
        // Meter ids are worked out once and shared by every component.
        const auto meterIds = describeMeters (*descriptor, metersOf (*processor));
        descriptor->AddProcPtr (description.createEffectGui, AAXProcedure::createEffectGui);
        descriptor->AddProcPtr (description.createEffectParameters, AAXProcedure::createEffectParameters);
        descriptor->AddProcPtr (description.createHostProcessor, AAXProcedure::createHostProcessor);

        const auto& formats = AAXStemFormats::all();
        const bool hasInputs = processor->getBusCount (true) > 0;
        const bool hasOutputs = processor->getBusCount (false) > 0;
        // A side without buses loops once with no stem format and a disabled set; e.g. with 10
        // formats an effect with both sides tries 100 pairs, one without inputs 10.
        const auto numInputFormats = hasInputs ? formats.size() : std::size_t{ 1 };
        const auto numOutputFormats = hasOutputs ? formats.size() : std::size_t{ 1 };

        for (std::size_t in = 0; in < numInputFormats; ++in)
        {
            const auto inputFormat = hasInputs ? formats[in].format : AAXStemFormats::none;
            const auto input = hasInputs ? formats[in].channelSet() : juce::AudioChannelSet::disabled();
            for (std::size_t out = 0; out < numOutputFormats; ++out)
            {
                const auto outputFormat = hasOutputs ? formats[out].format : AAXStemFormats::none;
                const auto output = hasOutputs ? formats[out].channelSet() : juce::AudioChannelSet::disabled();
                // Both formats must pass the host check before the processor is asked about the
                // pair.
                if (!hostSupports (inputFormat, featureInfo) || !hostSupports (outputFormat, featureInfo))
                    continue;
                if (!acceptsMainBuses (*processor, input, output))
                    continue;
                auto* component = descriptor->NewComponentDescriptor();
                // A failed component descriptor skips just that pair.
                if (component == nullptr)
                    continue;
                describeComponent (*component, *processor, description, meterIds, inputFormat, outputFormat, input,
                                   output);
                descriptor->AddComponent (component);
            }
        }
    }

    // Added after all components, even when no pair was accepted.
    collection.AddEffect (description.effectIdentifier, descriptor);
    collection.SetManufacturerName (description.manufacturerName);
    collection.AddPackageName (longNameOf (description));
    collection.AddPackageName (description.name);
    collection.SetPackageVersion (description.packageVersion);
    return AAX_SUCCESS;
}
} // namespace

AAX_Result describeEffect (AAX_ICollection* collection, const AAXEffectDescription& description) noexcept
{
    if (collection == nullptr)
        return AAX_ERROR_NO_EFFECT_DESCRIPTOR;
    try
    {
        return describe (*collection, description);
    }
    catch (...)
    {
        // Any exception from JUCE or the processor becomes the same error as a missing descriptor,
        // so none leaves this noexcept function.
        return AAX_ERROR_NO_EFFECT_DESCRIPTOR;
    }
}

} // namespace kolu
