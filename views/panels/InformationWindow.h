#pragma once

#include "display/Title.h"
#include "look/LookAndFeelOstra.h"
#include "panels/BlurBackgroundComponent.h"
#include "panels/LegalTextView.h"
#include "panels/ThirdPartyCredits.h"

#include <memory>
#include <vector>

namespace kolu
{

/** A product's about panel: a centred 450 × 360 box with the title image, the family label and the version, a
    scrolling list of the libraries and typeface the product ships with their licences, the maker's notice and
    "OK". A credit's button replaces the list with that package's licence text; the panel keeps showing it from
    then on. Built without a product, it is the normaliser's. */
class InformationWindow : public BlurBackgroundComponent, public juce::Button::Listener
{
public:
    /** Where the parts sit, in pixels from the box's top left; a credit's text and button from its row's. */
    struct Layout
    {
        int creditsTop = 140;
        int creditsHeight = 100;
        int noticeTop = 240;
        int okTop = 305;
        int creditRowHeight = 40;
        juce::Rectangle<int> creditText{ 30, 0, 270, 36 };
        juce::Rectangle<int> creditButton{ 300, 4, 110, 24 };

        /** How far a credit's text may be squeezed to fit its row; 0 leaves it to the look. */
        float creditTextMinimumScale = 1.0f;
    };

    /** What a product's panel shows. */
    struct Product
    {
        juce::String productLine; // under "Kolu" in the title image; empty: the views' own title image
        juce::String version;     // of the build
        std::vector<ThirdPartyCredit> credits;
        juce::String notice;   // empty: the maker's notice as the normaliser shows it
        bool houseLook = true; // draws in the house look; false: in its parent's
        Layout layout;
    };

    /** The normaliser's panel. [message thread] */
    InformationWindow();

    /** A product's panel. [message thread] */
    explicit InformationWindow (Product product);

    ~InformationWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int boxWidth = 450;
    static constexpr int boxHeight = 360;

private:
    LookAndFeelOstra lookAndFeel;

public:
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<LegalTextView> legalTextViewer;
    std::unique_ptr<juce::Label> informationLabel;
    std::unique_ptr<Title> title;
    std::unique_ptr<juce::Label> noticeLabel;
    std::unique_ptr<juce::Label> versionLabel;

    /** The credits, one row each, in a list that scrolls. */
    std::unique_ptr<juce::Viewport> creditsList;

    /** The button of each credit, in the order of the product's credits. */
    std::vector<juce::TextButton*> legalButtons;

private:
    juce::Rectangle<int> box() const;
    void showLegalText (size_t creditIndex);

    const std::vector<ThirdPartyCredit> credits;
    const Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationWindow)
};

} // namespace kolu
