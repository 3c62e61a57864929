#pragma once

#include <juce_core/juce_core.h>

namespace kolu::test
{

/** A new, empty folder under the system's temporary folder, removed with everything in it at the end. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("kolu-views-test", {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    /** Creates a file with a little content and returns it. */
    juce::File addFile (const juce::String& name) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText ("take");
        return file;
    }

    const juce::File folder;
};

} // namespace kolu::test
