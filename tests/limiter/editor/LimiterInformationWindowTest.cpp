/*
 * Tests the limiter's about window: where its labels, title and buttons sit, which credits it
 * lists, how a licence button shows its text, and that OK hides the window. The fixture puts the
 * window in a 600×500 parent and sizes it to fill it, so the layout is done before each test runs.
 * Positions come from a block of fixed size centred in the window.
 */
#include "LimiterInformationWindow.h"

#include "KoluLimiterAudioProcessor.h"
#include "support/Interaction.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::test::limiter_information_window_test
{
namespace
{
struct AboutFixture : ::testing::Test
{
    AboutFixture()
    {
        parent.setBounds (0, 0, 600, 500);
        parent.addChildComponent (window);
        window.setBounds (parent.getLocalBounds());
    }

    KoluLimiterAudioProcessor processor;
    juce::Component parent;
    limiter::InformationWindow window{ processor };
};

// The 450-wide block centred in 600 starts at x0 = (600 - 450) / 2 = 75.
TEST_F (AboutFixture, LayoutSitsFortyPixelsHigherThanTheProgramsPanel)
{
    // Box at x0 = 75, y0 = 70.
    EXPECT_EQ (window.informationLabel.getBounds(), juce::Rectangle<int> (365, 90, 120, 40));
    EXPECT_EQ (window.versionLabel.getBounds(), juce::Rectangle<int> (365, 115, 150, 24));
    EXPECT_EQ (window.title.getBounds(), juce::Rectangle<int> (125, 95, 220, 40));
    EXPECT_EQ (window.noticeLabel.getBounds(), juce::Rectangle<int> (75, 270, 450, 63));
    EXPECT_EQ (window.okButton.getBounds(), juce::Rectangle<int> (225, 335, 150, 24));
    EXPECT_EQ (window.versionLabel.getText(), juce::String ("Version ") + KOLU_TEST_VERSION);
    EXPECT_EQ (window.informationLabel.getText(), "KOLU");
}

TEST_F (AboutFixture, CreditsNameWhatThePluginShipsAndNoResampler)
{
    std::vector<juce::String> names;
    // Each credit is expected to have its own legal button, so the two counts must match.
    for (const auto& credit : limiter::limiterCredits())
        names.push_back (credit.name);
    EXPECT_NE (std::find (names.begin(), names.end(), "JUCE"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "Open Sans"), names.end());
    EXPECT_EQ (std::find (names.begin(), names.end(), "WebRTC"), names.end()) << "the limiter has no speech detector";
    for (const auto& name : names)
        EXPECT_FALSE (name.containsIgnoreCase ("r8brain"));
    EXPECT_EQ (window.legalButtons.size(), names.size());
}

TEST_F (AboutFixture, ALicenceButtonShowsItsTextOverTheNotice)
{
    ASSERT_FALSE (window.legalButtons.empty());
    // Clicking the same button twice must still leave the viewer shown, and the count below checks
    // it was added as a child only once.
    window.buttonClicked (window.legalButtons[0]);
    window.buttonClicked (window.legalButtons[0]);
    EXPECT_EQ (window.legalTextViewer.getParentComponent(), &window);
    EXPECT_TRUE (window.legalTextViewer.isVisible());
    EXPECT_FALSE (window.creditsList.isVisible());
    EXPECT_TRUE (window.legalTextViewer.getText().isNotEmpty());
    EXPECT_EQ (window.legalTextViewer.getBounds(), juce::Rectangle<int> (85, 200, 430, 100));
    EXPECT_TRUE (window.legalTextViewer.getBounds().intersects (window.noticeLabel.getBounds()));
    // A higher child index paints later, so the viewer draws over the notice it overlaps.
    EXPECT_GT (window.getIndexOfChildComponent (&window.legalTextViewer),
               window.getIndexOfChildComponent (&window.noticeLabel))
        << "the text lies above the notice";
    int viewers = 0;
    for (auto* child : window.getChildren())
        viewers += child == &window.legalTextViewer ? 1 : 0;
    EXPECT_EQ (viewers, 1);
}

TEST_F (AboutFixture, ShowsTheLimitersOwnTitle)
{
    // A default Title gives the other title image; the two must share bounds and differ in more
    // than 100 pixels.
    const Title programsTitle;
    ASSERT_TRUE (window.title.titleImage.isValid());
    ASSERT_EQ (window.title.titleImage.getBounds(), programsTitle.titleImage.getBounds());
    EXPECT_GT (countDifferentPixels (window.title.titleImage, programsTitle.titleImage), 100)
        << "not the normaliser's title";
}

TEST_F (AboutFixture, NarrowWindowKeepsTheBlockSize)
{
    // The block keeps its 450 width: x0 = (300 - 450) / 2 = -75, so the notice starts off the left
    // edge.
    window.setBounds (0, 0, 300, 500);
    EXPECT_EQ (window.noticeLabel.getBounds(), juce::Rectangle<int> (-75, 270, 450, 63));
}

TEST_F (AboutFixture, OkCloses)
{
    window.show();
    ASSERT_TRUE (window.isVisible());
    window.buttonClicked (&window.okButton);
    EXPECT_FALSE (window.isVisible());
}

} // namespace
} // namespace kolu::test::limiter_information_window_test
