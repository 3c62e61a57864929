#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The faint picture behind a progress overview, stretched over the whole component on white. */
class LoadingBackground : public juce::Component
{
public:
    LoadingBackground();
    ~LoadingBackground() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The picture at full strength: level bars over a soft curve, 329 × 244 pixels. [message thread] */
    static juce::Image makePicture();

    /** How strongly the picture shows: 0.3 of 0.3 of its own alpha. */
    static constexpr float pictureAlpha = 0.3f * 0.3f;

    /** This instance's own faded copy, so that no instance fades another's. */
    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingBackground)
};

} // namespace kolu
