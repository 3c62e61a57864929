#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace kolu::cli
{

/** What the check learnt of a readable input. */
struct InputFacts
{
    double seconds = 0.0; // the audio's length
};

/** Checks that `input` is an audio file kolu can read in full before any work is done on it, and says why not:
    std::runtime_error with the cause alone ("not found", "a folder, not an audio file", "permission denied",
    "empty (0 bytes)", an MP3 file, a format kolu does not read, or a WAV, AIFF or FLAC file cut short of the audio its
    header promises). The report names the file itself. `engineFile` is the same file as the engine opens it.
    [any thread] */
InputFacts checkInput (const std::filesystem::path& input, const juce::File& engineFile);

} // namespace kolu::cli
