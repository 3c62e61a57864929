#include "AnalyserRegistration.h"

#include "PluginProcessor.h"

#include "aax/JuceAAX_AudioSuiteHostProcessor.h"

namespace kolu
{

namespace
{
// The creation procedures handed to the host. Ours have no AAX host to call them: the effect parameters
// stand for the wrapper's processor creation, and there is no editor to create yet.
std::unique_ptr<AudioSuiteAudioProcessor> createEffectParameters()
{
    return std::make_unique<KoluLoudnessSuiteAudioProcessor>();
}

juce::AudioProcessorEditor* createEffectGui() { return nullptr; }
} // namespace

AAXEffectDescription analyserEffectDescription()
{
    AAXEffectDescription description;
    description.name = "Kolu Loudness Suite";
    description.description = "Kolu Loudness Suite";
    description.effectIdentifier = "com.dravinaudio.KoluLoudnessSuite";
    description.manufacturerName = "Dravin Audio";
    description.manufacturerCode = fourCharCode ("DRVN");
    description.productCode = fourCharCode ("KOLU");
    description.category = 0x200;
    description.packageVersion = 0x10301;
    description.createProcessor = [] { return std::make_unique<KoluLoudnessSuiteAudioProcessor>(); };
    description.createEffectGui = reinterpret_cast<AAX_ProcPtr> (&createEffectGui);
    description.createEffectParameters = reinterpret_cast<AAX_ProcPtr> (&createEffectParameters);
    description.createHostProcessor = reinterpret_cast<AAX_ProcPtr> (&JuceAAX_AudioSuiteHostProcessor::Create);
    description.processProc = [] (void* const[], const void*) {};
    return description;
}

AAX_Result GetEffectDescriptions (AAX_ICollection* collection)
{
    return describeEffect (collection, analyserEffectDescription());
}

} // namespace kolu
