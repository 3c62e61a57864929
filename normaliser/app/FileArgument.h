#pragma once

#include <juce_core/juce_core.h>

namespace kolu
{

/** The local file a path or a "file:" URI names, as file managers, desktop entries and drops hand them over:
    "file:///a%20b.wav", "file://host/a.wav" (the path after the host) and "file:/a.wav"; percent escapes are
    decoded as UTF-8 bytes and nothing else ('+' stays itself). A relative path is taken from `workingDirectory`.
    [any thread] */
juce::File fileFromArgument (const juce::String& pathOrUri, const juce::File& workingDirectory);

} // namespace kolu
