#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kolu::test
{

/** A new, empty folder under the system's temporary folder, removed with everything in it at the end. */
class TemporaryFolder
{
public:
    TemporaryFolder() : folder (makeUniqueFolder()) {}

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

private:
    // mkdtemp picks and creates the name in one step: tests run as parallel processes, and a name that was
    // merely free a moment ago can be taken (and later deleted) by another one.
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kolu-views-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("Cannot create a temporary folder");
        return juce::File (pattern);
    }
};

} // namespace kolu::test
