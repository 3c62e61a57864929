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
class KoluLoudnessSuiteAudioProcessor;
}

namespace kolu::analyser
{

/** The analyser's about panel: a centred 450 × 360 box with the title image, the family label and the version of
    the build, a scrolling list of the libraries and typeface the plug-in links or embeds, each with a button for
    its licence text, the maker's notice and "OK". A licence button replaces the list with that licence; the
    panel keeps showing it from then on. The normaliser's about panel of the same name lives in the views. */
class InformationWindow : public BlurBackgroundComponent, public juce::Button::Listener
{
public:
    /** [message thread] */
    explicit InformationWindow (KoluLoudnessSuiteAudioProcessor& processor);
    ~InformationWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** What the plug-in links or embeds, in the order shown. [any thread] */
    static std::vector<ThirdPartyCredit> credits();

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

    /** The licence button of each credit, in the order of credits(). */
    std::vector<juce::TextButton*> legalButtons;

private:
    juce::Rectangle<int> box() const;

    std::vector<ThirdPartyCredit> shownCredits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationWindow)
};

} // namespace kolu::analyser
