#pragma once

#include "gating/DialogueDetector.h"

namespace kolu
{

/** The platform's speech detector, which the normaliser's meters gate dialogue with. [any thread] */
DialogueDetectorCalls speechDetectorCalls() noexcept;

} // namespace kolu
