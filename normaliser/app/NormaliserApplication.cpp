#include "NormaliserApplication.h"

#include "CommandLine.h"
#include "MainComponent.h"

namespace kolu
{

KoluLoudnessNormaliserApplication::~KoluLoudnessNormaliserApplication() { mainWindow.reset(); }

const juce::String KoluLoudnessNormaliserApplication::getApplicationVersion() { return KOLU_VERSION; }

void KoluLoudnessNormaliserApplication::initialise (const juce::String&)
{
    // Before the window: a signal from now on closes the program as its close button does, and so removes the
    // private temporary folder the window's content makes.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    // Clicks and close requests that an X round trip read into the library's queue are handled all the same.
    strandedXEvents = std::make_unique<StrandedXEvents>();

    // main() has answered every other request before the framework started.
    const auto commandLine =
        CommandLine::parse (getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory());
    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        content->openFiles (commandLine.files);
}

void KoluLoudnessNormaliserApplication::shutdown()
{
    strandedXEvents.reset();
    mainWindow.reset();
    // After the window: a signal during its closing finds the pipe, not the default action that would end the
    // program before its temporary folder is gone.
    quitSignals.reset();
}

void KoluLoudnessNormaliserApplication::systemRequestedQuit() { quit(); }

void KoluLoudnessNormaliserApplication::unhandledException (const std::exception* error, const juce::String&, int)
{
    // An error can arrive before the window exists or after it is gone.
    if (mainWindow != nullptr)
        mainWindow->errorOccurred (error);
}

} // namespace kolu
