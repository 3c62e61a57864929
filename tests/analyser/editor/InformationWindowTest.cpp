/*
 * Tests the analyser's information panel. The fixture places the window as a hidden child of a 450
 * by 460 owner next to a real processor. The layout test resizes the owner and calls show before
 * it reads any bounds, then close after each case. The other tests check that the static credits
 * list gives one legal button per entry, and that pressing a legal button swaps the credits list
 * for a single licence viewer until OK closes the panel.
 */
#include "editor/InformationWindow.h"

#include "processor/PluginProcessor.h"
#include "support/Interaction.h"

#include <gtest/gtest.h>

namespace information_window_test
{
using namespace kolu;

namespace
{
class AnalyserAboutTest : public ::testing::Test
{
protected:
    AnalyserAboutTest()
    {
        // At this size the 450 by 360 block sits 50 below the owner's top, which is the first
        // layout case.
        owner.setSize (450, 460);
        owner.addChildComponent (window);
    }

    KoluLoudnessSuiteAudioProcessor processor;
    juce::Component owner;
    analyser::InformationWindow window{ processor };
};

TEST_F (AnalyserAboutTest, LaysTheBoxOutInTheMiddleOfTheWindow)
{
    // x0 and y0 give the block's expected corner. Centring gives (460 - 360) / 2 = 50 down at 460
    // high, and (300 - 450) / 2 = -75 across at 300 wide.
    struct Case
    {
        int width, height;
        int x0, y0;
    };
    // At 300 wide the block keeps its size and reaches past the left edge.
    for (const auto& c : { Case{ 450, 460, 0, 50 }, Case{ 300, 460, -75, 50 }, Case{ 450, 360, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        owner.setSize (c.width, c.height);
        window.show();
        EXPECT_EQ (window.informationLabel->getBounds(), juce::Rectangle<int> (c.x0 + 290, c.y0 + 20, 120, 40));
        EXPECT_EQ (window.versionLabel->getBounds(), juce::Rectangle<int> (c.x0 + 290, c.y0 + 45, 150, 24));
        EXPECT_EQ (window.title->getBounds(), juce::Rectangle<int> (c.x0 + 50, c.y0 + 25, 220, 40));
        EXPECT_EQ (window.creditsList->getBounds(), juce::Rectangle<int> (c.x0 + 10, c.y0 + 130, 430, 100));
        EXPECT_EQ (window.noticeLabel->getBounds(), juce::Rectangle<int> (c.x0, c.y0 + 240, 450, 63));
        // The 150-wide button is centred on the owner rather than offset from x0. At 300 wide it
        // lands at 150 - 75 = 75.
        EXPECT_EQ (window.okButton->getBounds(), juce::Rectangle<int> (c.width / 2 - 75, c.y0 + 305, 150, 24));
        // Closing after each case means the next show lays the panel out again from a closed
        // window.
        window.close();
    }
    EXPECT_EQ (window.informationLabel->getText(), "KOLU");
    EXPECT_EQ (window.versionLabel->getText(), "Version " KOLU_TEST_VERSION);
    EXPECT_EQ (window.okButton->getButtonText(), "OK");

    // The panel's title image must have the same bounds as a default-constructed Title's before
    // comparing pixels, so the loop never reads outside either image.
    const Title normaliserTitle;
    ASSERT_EQ (window.title->titleImage.getBounds(), normaliserTitle.titleImage.getBounds());
    int differing = 0;
    for (int y = 0; y < normaliserTitle.titleImage.getHeight(); ++y)
        for (int x = 0; x < normaliserTitle.titleImage.getWidth(); ++x)
            differing += window.title->titleImage.getPixelAt (x, y) != normaliserTitle.titleImage.getPixelAt (x, y);
    // More than 100 differing pixels shows that the panel's title image is not the default
    // Title's.
    EXPECT_GT (differing, 100) << "the panel shows the suite's own title";
}

TEST_F (AnalyserAboutTest, CreditsWhatThePlugInLinksOrEmbedsAndNoResampler)
{
    juce::StringArray names;
    for (const auto& credit : analyser::InformationWindow::credits())
        names.add (credit.name);
    EXPECT_EQ (names, juce::StringArray (
                          { "JUCE", "FLAC", "Ogg", "Vorbis", "libpng", "libjpeg", "zlib", "Boost", "Open Sans" }));
    // This is asserted first so the loop below cannot index past the buttons. Each button's text
    // is the credit name followed by " Legal".
    ASSERT_EQ (window.legalButtons.size(), static_cast<size_t> (names.size()));
    for (size_t i = 0; i < window.legalButtons.size(); ++i)
        EXPECT_EQ (window.legalButtons[i]->getButtonText(), names[static_cast<int> (i)] + " Legal");
}

TEST_F (AnalyserAboutTest, ALegalButtonShowsItsLicenceOnceAndOkCloses)
{
    window.show();
    // Boost is the second-to-last credit, so with the nine credits above this is index 7.
    const auto boost = static_cast<size_t> (analyser::InformationWindow::credits().size() - 2);
    ASSERT_TRUE (test::click (*window.legalButtons[boost]));
    // The second press must not add the viewer a second time; this is counted below.
    ASSERT_TRUE (test::click (*window.legalButtons[boost]));

    int viewers = 0;
    for (auto* child : window.getChildren())
        viewers += child == window.legalTextViewer.get() ? 1 : 0;
    EXPECT_EQ (viewers, 1) << "pressed twice, the text is shown once";
    EXPECT_TRUE (window.legalTextViewer->isVisible());
    // This is the credits list's place (10, 50 + 130, 430, 100) at the fixture's size, which the
    // viewer takes while the list is hidden.
    EXPECT_EQ (window.legalTextViewer->getBounds(), juce::Rectangle<int> (10, 180, 430, 100));
    EXPECT_TRUE (window.legalTextViewer->getText().contains ("Upstream-Name: Boost"));
    EXPECT_FALSE (window.creditsList->isVisible());

    ASSERT_TRUE (test::click (*window.okButton));
    EXPECT_FALSE (window.isVisible());
}
} // namespace
} // namespace information_window_test
