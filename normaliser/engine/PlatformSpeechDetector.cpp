/*
 * Hands the DialogueIntelligence library's four entry points over as DialogueDetectorCalls.
 */
#include "PlatformSpeechDetector.h"

#include <DialogueIntelligence.h>

namespace kolu
{

DialogueDetectorCalls speechDetectorCalls() noexcept { return { &di_state_size, &di_init, &di_process, &di_release }; }

} // namespace kolu
