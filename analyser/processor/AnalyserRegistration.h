#pragma once

#include "aax/AAXEffectRegistration.h"

namespace kolu
{

/** What the analyser registers with the host: "Kolu Loudness Suite" by "Dravin Audio" (codes DRVN and KOLU),
    category 0x200, version 1.3.1, described from a temporary KoluLoudnessSuiteAudioProcessor, with the offline
    host processor's creation as procedure 3. [any thread] */
AAXEffectDescription analyserEffectDescription();

/** The registration the host's scan calls: 0, or -20004 when the collection gives no effect descriptor or the
    temporary processor cannot be made; nothing escapes. [host's scanning thread] */
AAX_Result GetEffectDescriptions (AAX_ICollection* collection);

} // namespace kolu
