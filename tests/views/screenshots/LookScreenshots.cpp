// The house look's controls on the page background: buttons in their four states, combo boxes and the two
// vertical slider styles.
#include "look/HousePalette.h"
#include "screenshots/ScreenshotCatalogue.h"
#include "support/LookWithPointer.h"

namespace kolu::screenshots
{
namespace
{
// A button drawn as if the pointer were over it or pressing it.
class ButtonInState : public juce::TextButton
{
public:
    // The two flags are fixed for the button's life; nothing changes them after construction.
    ButtonInState (const juce::String& caption, bool overToShow, bool downToShow)
        : juce::TextButton (caption), over (overToShow), down (downToShow)
    {
    }

    // Ignores the pointer states the framework passes in and paints with the stored flags, so a
    // run without a display still shows hover and pressed.
    void paintButton (juce::Graphics& g, bool, bool) override { juce::TextButton::paintButton (g, over, down); }

private:
    bool over, down;
};

class Page : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }
};

class ButtonGallery : public Page
{
public:
    ButtonGallery()
    {
        buttons.push_back (std::make_unique<ButtonInState> ("Normal", false, false));
        buttons.push_back (std::make_unique<ButtonInState> ("Hover", true, false));
        buttons.push_back (std::make_unique<ButtonInState> ("Pressed", true, true));
        // "Disabled" is built like "Normal"; only the setEnabled call on back() sets it apart, so
        // that call must come straight after its push_back.
        buttons.push_back (std::make_unique<ButtonInState> ("Disabled", false, false));
        buttons.back()->setEnabled (false);
        buttons.push_back (std::make_unique<ButtonInState> ("-", false, false));
        buttons.push_back (std::make_unique<ButtonInState> ("+", false, false));
        for (auto& b : buttons)
            addAndMakeVisible (*b);
    }

    void resized() override
    {
        int x = 10;
        for (auto& b : buttons)
        {
            // Captions of one character ("-" and "+") get 30 px, others 90, with 10 px gaps:
            // Normal 10..100, Hover 110, Pressed 210, Disabled 310, "-" 410..440, "+" 450..480,
            // inside the 500-pixel-wide picture.
            const int width = b->getButtonText().length() == 1 ? 30 : 90;
            b->setBounds (x, 15, width, 30);
            x += width + 10;
        }
    }

private:
    std::vector<std::unique_ptr<ButtonInState>> buttons;
};

class ComboGallery : public Page
{
public:
    ComboGallery()
    {
        // The middle box shows the highlight of a pointer inside it; the pointer sits at its centre.
        hoverLook.pointer = { 185, 30 };
        // All three boxes get the same three items with Id 1 selected, so each shows the first
        // item; dontSendNotification keeps the selection from reaching listeners.
        for (auto* box : { &plain, &hovered, &narrow })
        {
            box->addItemList ({ "EBU R-128", "ATSC A/85", "Streaming -14" }, 1);
            box->setSelectedId (1, juce::dontSendNotification);
            addAndMakeVisible (*box);
        }
        // plain and narrow share quietLook, whose pointer stays at its default of (-100, -100),
        // outside every box.
        plain.setLookAndFeel (&quietLook);
        hovered.setLookAndFeel (&hoverLook);
        narrow.setLookAndFeel (&quietLook);
    }

    // Puts every box back on the default look before the members are destroyed, so neither look is
    // still set on a box when it goes.
    ~ComboGallery() override
    {
        for (auto* box : { &plain, &hovered, &narrow })
            box->setLookAndFeel (nullptr);
    }

    void resized() override
    {
        plain.setBounds (10, 20, 150, 24);
        hovered.setBounds (170, 20, 150, 24);
        // The same content at 60 px instead of 150 shows how a box draws its text when it is
        // narrow.
        narrow.setBounds (330, 20, 60, 24);
    }

private:
    test::LookWithPointer quietLook, hoverLook;
    juce::ComboBox plain, hovered, narrow;
};

class SliderGallery : public Page
{
public:
    SliderGallery()
    {
        for (auto* s : { &single, &range, &lowest })
        {
            // All three sliders share the range -100..0 and have no text box, so only the track
            // and thumbs are drawn.
            s->setRange (-100.0, 0.0);
            s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            addAndMakeVisible (*s);
        }
        // single sits at -30, lowest at the bottom of the range, and range keeps its two thumbs at
        // -60 and -20.
        single.setValue (-30.0);
        lowest.setValue (-100.0);
        range.setMinAndMaxValues (-60.0, -20.0);
    }

    void resized() override
    {
        single.setBounds (20, 20, 40, 160);
        range.setBounds (90, 20, 40, 160);
        lowest.setBounds (160, 20, 40, 160);
    }

private:
    juce::Slider single{ juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::Slider range{ juce::Slider::TwoValueVertical, juce::Slider::NoTextBox };
    juce::Slider lowest{ juce::Slider::LinearVertical, juce::Slider::NoTextBox };
};

// Each picture's size holds its gallery: the buttons end at x = 480 of 500.
const Registration buttons{ { "look-buttons", 500, 60, [] { return std::make_unique<ButtonGallery>(); } } };
const Registration comboBoxes{ { "look-combo-boxes", 400, 64, [] { return std::make_unique<ComboGallery>(); } } };
const Registration sliders{ { "look-sliders", 220, 200, [] { return std::make_unique<SliderGallery>(); } } };
} // namespace
} // namespace kolu::screenshots
