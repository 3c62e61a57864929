#pragma once

#include "LoadingBackground.h"
#include "display/ProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The overview of a working step: idle, one bold caption; working, a progress bar over the top third,
    a small title under it and a status text below, over a faint picture. */
class ProgressOverview : public juce::Component
{
public:
    ProgressOverview();
    ~ProgressOverview() override;

    /** Sets title, text and progress (0 to 1); the bar and the text show only while progress > 0.
        [message thread] */
    void update (const juce::String& title, const juce::String& text, float progress);

    void resized() override;

    dravin::ProgressBar progressBar;
    juce::TextEditor statusText;
    juce::Label titleLabel;
    float currentProgress = 0.0f;
    LoadingBackground background;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressOverview)
};

} // namespace kolu
