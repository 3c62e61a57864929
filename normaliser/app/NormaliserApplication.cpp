#include "NormaliserApplication.h"

namespace kolu
{

KoluLoudnessNormaliserApplication::~KoluLoudnessNormaliserApplication() { mainWindow.reset(); }

void KoluLoudnessNormaliserApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void KoluLoudnessNormaliserApplication::shutdown() { mainWindow.reset(); }

void KoluLoudnessNormaliserApplication::systemRequestedQuit() { quit(); }

void KoluLoudnessNormaliserApplication::unhandledException (const std::exception* error, const juce::String&, int)
{
    // An error can arrive before the window exists or after it is gone.
    if (mainWindow != nullptr)
        mainWindow->errorOccurred (error);
}

} // namespace kolu
