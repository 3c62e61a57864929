/*
 * Hands the speech library's state-size, init, process and release functions to the caller as one
 * table.
 */
#include "DialogueDetector.h"

#include <DialogueIntelligence.h>

DialogueDetectorCalls speechDetectorCalls() noexcept
{
    return { &di_state_size, &di_init, &di_process, &di_release };
}
