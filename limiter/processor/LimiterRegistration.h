#pragma once

#include "aax/AAXEffectRegistration.h"

namespace kolu::limiter
{

/** What the limiter registers with the host: "Kolu Limiter", long name "Kolu True Peak Brickwall Limiter", by
    "Dravin Audio" (codes DRVN and LMTR), category 2 (dynamics), version 1.0.1, described from a temporary
    KoluLimiterAudioProcessor (its TruePeak and GainReduction meters among it), with the offline host processor's
    creation as procedure 3. [any thread] */
AAXEffectDescription limiterEffectDescription();

/** The registration the host's scan calls: 0, or -20004 when the collection gives no effect descriptor or the
    temporary processor cannot be made; nothing escapes. [host's scanning thread] */
AAX_Result GetEffectDescriptions (AAX_ICollection* collection);

} // namespace kolu::limiter
