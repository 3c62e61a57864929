#pragma once

#include "MainWindow.h"
#include "QuitSignals.h"
#include "StrandedXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kolu
{

/** The program: opens one window per start with the files named on its command line, shows any error that
    reaches the message loop in it, and closes on SIGTERM and SIGINT as on its close button. */
class KoluLoudnessNormaliserApplication : public juce::JUCEApplication
{
public:
    KoluLoudnessNormaliserApplication() = default;
    ~KoluLoudnessNormaliserApplication() override;

    const juce::String getApplicationName() override { return "Kolu Loudness Normaliser"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    /** Opens the window and imports the command line's files into it. [message thread] */
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* error, const juce::String& sourceFile, int line) override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<StrandedXEvents> strandedXEvents;
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace kolu
