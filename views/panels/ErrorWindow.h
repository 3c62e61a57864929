#pragma once

#include "panels/BlurBackgroundComponent.h"

namespace kolu
{

/** The panel that reports an error: a red title, the error's text and the request to report it. It has
    no buttons; its owner removes it. */
class ErrorWindow : public BlurBackgroundComponent
{
public:
    ErrorWindow();
    ~ErrorWindow() override;

    void paint (juce::Graphics& g) override;

    /** The error's text, set before show(). */
    juce::String message;

    static constexpr const char* title = "An error occured!";
    static constexpr const char* reportRequest = "\n\nPlease report to Dravin Audio";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorWindow)
};

} // namespace kolu
