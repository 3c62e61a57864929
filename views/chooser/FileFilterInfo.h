#pragma once

#include <juce_core/juce_core.h>

namespace kolu
{

/** One filter of a file chooser, as its caller describes it. */
struct FileFilterInfo
{
    /** Extensions with or without the leading dot ("wav" and ".wav" mean the same); an empty entry or a
        lone dot stands for any file. */
    juce::StringArray extensions;

    /** The name shown for the filter; may be empty. */
    juce::String description;
};

} // namespace kolu
