#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dravin
{

/** The bar of a workflow step: a gradient in the step's status colour, a faint fixed pattern over it and
    a white cover over the part not yet done. The owner writes `progress`; the bar repaints itself every
    30 ms. */
class ProgressBar : public juce::Component, public juce::Timer
{
public:
    enum Status : int
    {
        ok = 0,
        warning = 1,
        error = 2,
        processing = 3
    };

    ProgressBar();
    ~ProgressBar() override;

    /** Sets the colour state and repaints. [message thread] */
    void setStatus (Status newStatus);

    Status getStatus() const noexcept { return status; }

    /** The two ends of the gradient for a status; unknown values are drawn as ok. [any thread] */
    static std::pair<juce::Colour, juce::Colour> gradientOf (Status status);

    /** The pattern as laid over the bar now. [message thread] */
    const juce::Path& getPatternPath() const noexcept { return patternPath; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The fraction done, 0 to 1; written by the owner. Values outside are drawn clamped, NaN as 0. */
    float progress = 0.0f;

private:
    juce::Path patternPath;
    Status status = ok;

    /** The pattern as drawn, kept so that every layout scales the original, never an earlier scaling. */
    juce::Path unscaledPattern;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressBar)
};

} // namespace dravin
