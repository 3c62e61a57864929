#pragma once

#include "MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kolu
{

/** The program: opens one window per start and shows any error that reaches the message loop in it. */
class KoluLoudnessNormaliserApplication : public juce::JUCEApplication
{
public:
    KoluLoudnessNormaliserApplication() = default;
    ~KoluLoudnessNormaliserApplication() override;

    const juce::String getApplicationName() override { return "Kolu Loudness Normaliser"; }
    const juce::String getApplicationVersion() override { return "1.3.1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* error, const juce::String& sourceFile, int line) override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace kolu
