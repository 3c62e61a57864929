/*
 * Builds the limiter's registration from the processor type's own description, replaces its
 * naming, codes, category and version, and hands it to the shared registration helper when the
 * host scans.
 */
#include "LimiterRegistration.h"

#include "KoluLimiterAudioProcessor.h"

namespace kolu::limiter
{

AAXEffectDescription limiterEffectDescription()
{
    // Every field not set below keeps the value derived from the processor.
    auto description = effectDescriptionOf<KoluLimiterAudioProcessor>();
    description.name = "Kolu Limiter";
    description.description = "Kolu True Peak Brickwall Limiter";
    description.effectIdentifier = "com.dravinaudio.KoluLimiter";
    description.manufacturerName = "Dravin Audio";
    description.manufacturerCode = fourCharCode ("DRVN");
    description.productCode = fourCharCode ("LMTR");
    description.category = 2;
    description.packageVersion = 0x10001;
    return description;
}

AAX_Result GetEffectDescriptions (AAX_ICollection* collection)
{
    return describeEffect (collection, limiterEffectDescription());
}

} // namespace kolu::limiter
