#pragma once

#include "display/Title.h"
#include "look/LookAndFeelOstra.h"
#include "panels/BlurBackgroundComponent.h"
#include "panels/LegalTextView.h"

#include <memory>
#include <vector>

namespace kolu
{

/** The normaliser's about panel: a centred 450 × 360 box with the title image, the family label and the
    version, a scrolling list of the libraries and typeface the program ships with their licences, the
    maker's notice and "OK". A credit's button replaces the list with that package's licence text; the
    panel keeps showing it from then on. */
class InformationWindow : public BlurBackgroundComponent, public juce::Button::Listener
{
public:
    InformationWindow();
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

    /** The button of each credit, in the order of thirdPartyCredits(). */
    std::vector<juce::TextButton*> legalButtons;

private:
    juce::Rectangle<int> box() const;
    void showLegalText (size_t creditIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationWindow)
};

} // namespace kolu
