/*
 * Turns the program's arguments into one action plus a list of files, and builds the texts printed
 * for help, version and a refusal. parse reads each argument once: options change the action by
 * precedence, and everything else becomes a file through fileFromArgument.
 */
#include "CommandLine.h"

#include "FileArgument.h"

namespace kolu
{
namespace
{
juce::String usageLine (const juce::String& programName) { return "Usage: " + programName + " [OPTION] [FILE...]\n"; }
} // namespace

CommandLine CommandLine::parse (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    CommandLine result;
    bool optionsEnded = false;
    for (const auto& argument : arguments)
    {
        // Empty arguments are dropped: they neither name a file nor end the options.
        if (argument.isEmpty())
            continue;
        // A lone "-" is a file's name, as in most programs that take files.
        if (!optionsEnded && argument.startsWithChar ('-') && argument.length() > 1)
        {
            // Precedence: a refusal beats help, help beats version, and version only replaces the
            // window. Example: '-V --help' and '--help -V' both print help, and '-x -h' refuses.
            if (argument == "--")
                optionsEnded = true;
            else if (argument == "-h" || argument == "--help")
                result.action = result.action == Action::refuse ? Action::refuse : Action::printHelp;
            else if (argument == "-V" || argument == "--version")
                result.action = result.action == Action::openWindow ? Action::printVersion : result.action;
            else if (result.action != Action::refuse)
            {
                // Only the first unknown option is kept; later ones find the action already
                // refused.
                result.action = Action::refuse;
                result.unknownOption = argument;
            }
            continue;
        }
        // Files are collected even when the action needs no window.
        result.files.add (fileFromArgument (argument, workingDirectory));
    }
    return result;
}

juce::String CommandLine::helpText (const juce::String& programName)
{
    return usageLine (programName) +
           "Opens the Kolu Loudness Normaliser's window. Each FILE is a path or a file: URI; the first one with\n"
           "an audio file's extension is imported as a file dropped on the import page is.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "  --             take every later argument as a file\n";
}

juce::String CommandLine::versionText() { return juce::String ("Kolu Loudness Normaliser ") + KOLU_VERSION + "\n"; }

juce::String CommandLine::refusalText (const juce::String& programName) const
{
    return programName + ": unknown option '" + unknownOption + "'\n" + usageLine (programName) + "Try '" +
           programName + " --help' for more.\n";
}

} // namespace kolu
