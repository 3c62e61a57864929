/*
 * Builds the analyser's effect description and gives it to the host's collection when the host
 * scans for effects.
 */
#include "AnalyserRegistration.h"

#include "PluginProcessor.h"

namespace kolu
{

AAXEffectDescription analyserEffectDescription()
{
    // Starts from the description derived from the processor type. The lines below overwrite only
    // its naming, identifier, codes, category and version.
    auto description = effectDescriptionOf<KoluLoudnessSuiteAudioProcessor>();
    description.name = "Kolu Loudness Suite";
    description.description = "Kolu Loudness Suite";
    description.effectIdentifier = "com.dravinaudio.KoluLoudnessSuite";
    description.manufacturerName = "Dravin Audio";
    description.manufacturerCode = fourCharCode ("DRVN");
    description.productCode = fourCharCode ("KOLU");
    description.category = 0x200;
    description.packageVersion = 0x10301;
    return description;
}

AAX_Result GetEffectDescriptions (AAX_ICollection* collection)
{
    return describeEffect (collection, analyserEffectDescription());
}

} // namespace kolu
