// The value controls as the preset settings page uses them, and the series tiles in every marker state.
#include "controls/HoverComboBox.h"
#include "controls/IncDecSlider.h"
#include "controls/TwoValueSlider.h"
#include "controls/ValueIndicatorButton.h"
#include "look/HousePalette.h"
#include "screenshots/ScreenshotCatalogue.h"
#include "support/Interaction.h"

#include <memory>
#include <vector>

namespace kolu::screenshots
{
namespace
{
class Page : public juce::Component
{
public:
    // The page background for both control scenes.
    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }
};

class Controls : public Page
{
public:
    Controls()
    {
        for (auto* s : { &band, &offBand, &single })
        {
            // All three sliders span -100 to 0 with interval 0, so values aren't snapped to steps.
            s->slider->setRange (-100.0, 0.0, 0.0);
            addAndMakeVisible (*s);
        }
        // band covers -59 to -18, and offBand spans the whole range from -100 to 0.
        band.slider->setMinValue (-59.0);
        band.setMax (-18.0f);
        offBand.slider->setMinValue (-100.0);
        offBand.setMax (0.0f);
        single.setMax (-1.0f);
        band.slider->setColour (juce::Slider::trackColourId, HousePalette::shortTermDark);
        // Lets the sliders handle their queued updates before the other controls are set up.
        test::deliverPendingMessages();

        target.step = 0.5f;
        target.setValue (-23.0f);
        tolerance.step = 0.1f;
        // The value 1.0 is set under the default maximum, before the maximum is lowered and 2.0 is
        // set.
        tolerance.setValue (1.0f);
        tolerance.maximum = 0.5f; // beyond its maximum: shown "OFF"
        tolerance.setValue (2.0f);
        // Range 100 to 10000 in steps of 100 with clamping; 3000 lies on a step inside the range,
        // so it is shown as set.
        window.minimum = 100;
        window.maximum = 10000;
        window.step = 100;
        window.clampToRange = true;
        window.setValue (3000);
        // An explicit list of Component* is needed because the float and int IncDecSlider pointers
        // are of different types.
        for (auto* c : std::initializer_list<juce::Component*>{ &target, &tolerance, &window })
            addAndMakeVisible (c);

        presets.addItem ("EBU R-128 v.3", 1);
        presets.addItem ("ATSC A/85", 2);
        presets.setSelectedId (1);
        addAndMakeVisible (presets);
    }

    void resized() override
    {
        band.setBounds (10, 10, 100, 280);
        offBand.setBounds (120, 10, 100, 280);
        single.setBounds (230, 10, 100, 280);
        target.setBounds (350, 20, 150, 40);
        tolerance.setBounds (350, 80, 150, 40);
        window.setBounds (350, 140, 150, 40);
        presets.setBounds (350, 210, 200, 30);
    }

    TwoValueSlider band{ true }, offBand{ true }, single{ false };
    IncDecSlider<float> target, tolerance;
    IncDecSlider<int> window;
    HoverComboBox presets;
};

class Tiles : public Page
{
public:
    Tiles()
    {
        // The six arrays are read together by index, so entry i of each describes tile i.
        const ValueIndicatorButton::ValueWarning states[] = {
            ValueIndicatorButton::tooHigh, ValueIndicatorButton::ok,    ValueIndicatorButton::tooLow,
            ValueIndicatorButton::hidden,  ValueIndicatorButton::error, ValueIndicatorButton::warning
        };
        const char* names[] = { "Short-term", "Momentary", "True peak", "RMS", "Integrated", "Range" };
        const juce::Colour colours[][2] = {
            { HousePalette::shortTermBright, HousePalette::shortTermDark },
            { HousePalette::momentaryBright, HousePalette::momentaryDark },
            { HousePalette::truePeakBright, HousePalette::truePeakDark },
            { HousePalette::rmsBright, HousePalette::rmsDark },
            { HousePalette::shortTermBright, HousePalette::shortTermDark },
            { HousePalette::momentaryBright, HousePalette::momentaryDark },
        };
        const char* values[] = { "-12.4", "-23.0", "-31.8", "-20.2", "-23.1", "7.5" };
        const char* units[] = { "LUFS", "LUFS", "dbTP", "dbFS", "LUFS", "LU" };
        for (int i = 0; i < 6; ++i)
        {
            auto tile = std::make_unique<ValueIndicatorButton> (names[i], colours[i][0], colours[i][1]);
            tile->valueLabel.setText (values[i], juce::dontSendNotification);
            tile->unitLabel.setText (units[i], juce::dontSendNotification);
            // Tiles 0, 2 and 4 are on and 1, 3 and 5 are off, so both on states meet a mix of
            // warnings.
            tile->setOn (i % 2 == 0);
            tile->setValueWarning (states[i]);
            // Only the last tile is put in the mouse-over state.
            if (i == 5)
                tile->setState (juce::Button::buttonOver);
            addAndMakeVisible (*tile);
            tiles.push_back (std::move (tile));
        }
    }

    void resized() override
    {
        for (size_t i = 0; i < tiles.size(); ++i)
            tiles[i]->setBounds (10 + 130 * static_cast<int> (i % 3), 10 + 60 * static_cast<int> (i / 3), 120, 50);
    }

    std::vector<std::unique_ptr<ValueIndicatorButton>> tiles;
};

const Registration controls{ { "controls-sliders", 570, 300, [] { return std::make_unique<Controls>(); } } };
const Registration tiles{ { "controls-tiles", 400, 130, [] { return std::make_unique<Tiles>(); } } };
} // namespace
} // namespace kolu::screenshots
