#pragma once

#include "display/Title.h"
#include "panels/BlurBackgroundComponent.h"
#include "panels/LegalTextView.h"
#include "panels/ThirdPartyCredits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kolu
{
class KoluLimiterAudioProcessor;

namespace limiter
{

/** The credits of what the limiter plug-in links or embeds, in the order shown. [any thread] */
std::vector<ThirdPartyCredit> limiterCredits();

/** The limiter's about panel over its blurred editor: a centred 450 × 360 box with the title image, "KOLU",
    the version of the build, the credits of what the plug-in ships, each with a button that shows its licence
    text, a notice and "OK". The limiter's own variant of the shared about panel: the notice and "OK" sit 40
    pixels higher than in the program's. Message thread only. */
class InformationWindow : public BlurBackgroundComponent, public juce::Button::Listener
{
public:
    explicit InformationWindow (KoluLimiterAudioProcessor& processor);
    ~InformationWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int boxWidth = 450;
    static constexpr int boxHeight = 360;

    juce::TextButton okButton{ "okButton" };
    LegalTextView legalTextViewer; // the licence text, shown in place of the credits once asked for
    juce::Label informationLabel{ "informationLabel", "KOLU" };
    Title title;
    juce::Label noticeLabel{ "new label" };
    juce::Label versionLabel{ "versionLabel" };
    juce::Viewport creditsList{ "creditsList" };
    std::vector<juce::TextButton*> legalButtons; // one per credit, in the order of limiterCredits()

private:
    juce::Rectangle<int> box() const;
    void showLegalText (size_t creditIndex);

    std::vector<ThirdPartyCredit> credits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationWindow)
};

} // namespace limiter
} // namespace kolu
