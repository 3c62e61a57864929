#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** Shows one image covering its whole area, left-aligned and centred vertically; starts with the
    product's title image. An owner may put another image in and repaint. */
class Title : public juce::Component
{
public:
    Title();
    ~Title() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Image titleImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Title)
};

} // namespace kolu
