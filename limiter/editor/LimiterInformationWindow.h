#pragma once

#include "panels/InformationWindow.h"
#include "panels/ThirdPartyCredits.h"

#include <vector>

namespace kolu
{
class KoluLimiterAudioProcessor;

namespace limiter
{

/** The credits of what the limiter plug-in links or embeds, in the order shown. [any thread] */
std::vector<ThirdPartyCredit> limiterCredits();

/** The limiter's about panel over its blurred editor, in the editor's look: the views' panel with the limiter's
    title, the version of the build and the credits of what the plug-in ships, in shorter rows, so that the
    notice and "OK" sit 40 pixels higher than in the program's. It retakes its blurred background whenever it
    is laid out. Message thread only. */
class InformationWindow : public kolu::InformationWindow
{
public:
    explicit InformationWindow (KoluLimiterAudioProcessor& processor);

    void resized() override;

    // The parts, by reference, as the editor's tests reach them.
    juce::TextButton& okButton{ *kolu::InformationWindow::okButton };
    LegalTextView& legalTextViewer{ *kolu::InformationWindow::legalTextViewer };
    juce::Label& informationLabel{ *kolu::InformationWindow::informationLabel };
    Title& title{ *kolu::InformationWindow::title };
    juce::Label& noticeLabel{ *kolu::InformationWindow::noticeLabel };
    juce::Label& versionLabel{ *kolu::InformationWindow::versionLabel };
    juce::Viewport& creditsList{ *kolu::InformationWindow::creditsList };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationWindow)
};

} // namespace limiter
} // namespace kolu
