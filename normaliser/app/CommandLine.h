#pragma once

#include <juce_core/juce_core.h>

namespace kolu
{

/** What the program's arguments ask for: the window (with the files to open in it), one of the answers given
    without a window, or a refusal of an argument it does not know. */
struct CommandLine
{
    enum class Action
    {
        openWindow,
        printHelp,
        printVersion,
        refuse
    };

    /** Reads the arguments after the program's name: "-h"/"--help", "-V"/"--version", "--" (everything after it
        is a file), and files as paths (relative ones from `workingDirectory`) or "file:" URIs. An option
        answered without a window wins over files; an unknown option is refused. [any thread] */
    static CommandLine parse (const juce::StringArray& arguments, const juce::File& workingDirectory);

    /** The help, for standard output. [any thread] */
    static juce::String helpText (const juce::String& programName);
    /** The program's name and version, for standard output. [any thread] */
    static juce::String versionText();
    /** Why the arguments were refused and how to call the program, for standard error. [any thread] */
    juce::String refusalText (const juce::String& programName) const;

    Action action = Action::openWindow;
    juce::Array<juce::File> files;
    juce::String unknownOption;
};

} // namespace kolu
