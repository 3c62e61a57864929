#pragma once

#include "session/FileReplacement.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kolu
{

/** Saves a metering session over a file without ever damaging the session the file held.

    writeSession writes the session stream (the processor's SaveSession) into a temporary sibling; the sibling is
    checked as replaceFileContent checks it and then read back through the session reader for numInputChannels,
    checked and not applied, before it replaces the target. Throws std::runtime_error with the target untouched:
    replaceFileContent's messages, what writeSession throws (for example "No metering session to save"), or
    "could not write file <name>: the saved session does not read back (<reader's message>)".
    [message thread] */
void saveMeteringSessionFile (const juce::File& target, int numInputChannels,
                              const std::function<void (juce::OutputStream&)>& writeSession,
                              const ReplacementStreamOpener& openStream = {});

} // namespace kolu
