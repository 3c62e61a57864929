#pragma once

#include "AAXRegistrationInterfaces.h"
#include "AudioSuiteAudioProcessor.h"
#include "JuceAAX_AudioSuiteHostProcessor.h"

#include <functional>
#include <memory>

namespace kolu
{

/** What one plug-in registers with the host: its names and codes, the processor the description is taken from,
    and the creation procedures handed to the host. */
struct AAXEffectDescription
{
    const char* name = "";             // the plug-in's name, its first effect name
    const char* description = nullptr; // its long name, the second effect name; none: the name again
    const char* effectIdentifier = ""; // reverse-DNS identifier of the effect
    const char* manufacturerName = "";
    AAX_CTypeID manufacturerCode = 0;
    AAX_CTypeID productCode = 0;
    std::uint32_t category = 0;
    std::uint32_t packageVersion = 0; // major * 65536 + minor * 256 + patch

    /** Builds the temporary processor the description is read from. May throw. */
    std::function<std::unique_ptr<AudioSuiteAudioProcessor>()> createProcessor;

    AAX_ProcPtr createEffectGui = nullptr;
    AAX_ProcPtr createEffectParameters = nullptr;
    AAX_ProcPtr createHostProcessor = nullptr;
    AAX_NativeProcessProc processProc = nullptr;
};

namespace AAXProcedures
{
// The creation procedures our plug-ins hand the host. Ours have no AAX host to call them: the effect parameters
// stand for the wrapper's creation of the plug-in's processor, and the plug-ins' own windows are not built yet.
template <typename Processor>
std::unique_ptr<AudioSuiteAudioProcessor> createEffectParameters()
{
    return std::make_unique<Processor>();
}

inline juce::AudioProcessorEditor* createEffectGui() { return nullptr; }

inline void process (void* const[], const void*) {}
} // namespace AAXProcedures

/** A description of a plug-in whose processor is Processor: the temporary processor and the creation procedures
    (GUI, effect parameters, the offline host processor) set; names, codes, category and version left to fill.
    [any thread] */
template <typename Processor>
AAXEffectDescription effectDescriptionOf()
{
    AAXEffectDescription description;
    description.createProcessor = [] { return std::make_unique<Processor>(); };
    description.createEffectGui = reinterpret_cast<AAX_ProcPtr> (&AAXProcedures::createEffectGui);
    description.createEffectParameters =
        reinterpret_cast<AAX_ProcPtr> (&AAXProcedures::createEffectParameters<Processor>);
    description.createHostProcessor = reinterpret_cast<AAX_ProcPtr> (&JuceAAX_AudioSuiteHostProcessor::Create);
    description.processProc = &AAXProcedures::process;
    return description;
}

/** Describes the effect to the host's collection: names (the name, the long name, then the processor's
    alternate display names, each once), category, one meter per meter parameter of the processor, the three
    creation procedures (GUI, effect parameters, host processor, in that order) and one component per pair of
    input and output formats that the host supports and the processor accepts as its main buses, each with its
    algorithm context, meter taps and properties. The processor's answers to the two analysis hooks become
    properties 102 and 103. The package is named by the long name and then the name.

    Returns 0, or AAX_ERROR_NO_EFFECT_DESCRIPTOR when the host gives no effect descriptor or anything throws
    (the temporary processor's construction among them): nothing escapes into the host's scan. Results of the
    individual host calls are not acted on. [host's scanning thread] */
AAX_Result describeEffect (AAX_ICollection* collection, const AAXEffectDescription& description) noexcept;

} // namespace kolu
