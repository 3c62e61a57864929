#include "LimiterRegistration.h"

#include "KoluLimiterAudioProcessor.h"

#include "aax/JuceAAX_AudioSuiteHostProcessor.h"

namespace kolu::limiter
{

namespace
{
// The creation procedures handed to the host. Ours have no AAX host to call them: the effect parameters
// stand for the wrapper's processor creation, and the limiter's own window is not built yet.
std::unique_ptr<AudioSuiteAudioProcessor> createEffectParameters()
{
    return std::make_unique<KoluLimiterAudioProcessor>();
}

juce::AudioProcessorEditor* createEffectGui() { return nullptr; }
} // namespace

AAXEffectDescription limiterEffectDescription()
{
    AAXEffectDescription description;
    description.name = "Kolu Limiter";
    description.description = "Kolu True Peak Brickwall Limiter";
    description.effectIdentifier = "com.dravinaudio.KoluLimiter";
    description.manufacturerName = "Dravin Audio";
    description.manufacturerCode = fourCharCode ("DRVN");
    description.productCode = fourCharCode ("LMTR");
    description.category = 2;
    description.packageVersion = 0x10001;
    description.createProcessor = [] { return std::make_unique<KoluLimiterAudioProcessor>(); };
    description.createEffectGui = reinterpret_cast<AAX_ProcPtr> (&createEffectGui);
    description.createEffectParameters = reinterpret_cast<AAX_ProcPtr> (&createEffectParameters);
    description.createHostProcessor = reinterpret_cast<AAX_ProcPtr> (&JuceAAX_AudioSuiteHostProcessor::Create);
    description.processProc = [] (void* const[], const void*) {};
    return description;
}

AAX_Result GetEffectDescriptions (AAX_ICollection* collection)
{
    return describeEffect (collection, limiterEffectDescription());
}

} // namespace kolu::limiter
