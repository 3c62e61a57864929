#include "CommandLine.h"
#include "NormaliserApplication.h"

#include <iostream>

namespace
{
juce::JUCEApplicationBase* createApplication() { return new kolu::KoluLoudnessNormaliserApplication(); }
} // namespace

// The framework's usual entry point, with the command line read first: help, the version and a refused option are
// answered before the framework starts, so they need no display and open no window.
int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    const auto programName =
        argc > 0 && argv[0] != nullptr
            ? juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (argv[0])).getFileName()
            : juce::String ("kolu-normaliser");

    const auto commandLine = kolu::CommandLine::parse (arguments, juce::File::getCurrentWorkingDirectory());
    switch (commandLine.action)
    {
        case kolu::CommandLine::Action::printHelp:
            std::cout << kolu::CommandLine::helpText (programName) << std::flush;
            return 0;
        case kolu::CommandLine::Action::printVersion:
            std::cout << kolu::CommandLine::versionText() << std::flush;
            return 0;
        case kolu::CommandLine::Action::refuse:
            std::cerr << commandLine.refusalText (programName) << std::flush;
            return 2;
        case kolu::CommandLine::Action::openWindow:
            break;
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
