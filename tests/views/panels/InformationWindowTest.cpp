#include "panels/InformationWindow.h"
#include "panels/ThirdPartyCredits.h"
#include "support/Interaction.h"

#include <gtest/gtest.h>

namespace kolu::information_window_test
{
namespace
{
class InformationWindowTest : public ::testing::Test
{
protected:
    // 450x460 is the size that the expected bounds below are laid out against.
    InformationWindowTest()
    {
        owner.setSize (450, 460);
        owner.addChildComponent (window);
    }

    juce::Component owner;
    InformationWindow window;
};

TEST_F (InformationWindowTest, LaysTheBoxOutInTheMiddleOfTheOwnersMinimumSize)
{
    window.show();
    // a = 0, b = 50
    EXPECT_EQ (window.title->getBounds(), juce::Rectangle<int> (50, 75, 220, 40));
    EXPECT_EQ (window.informationLabel->getBounds(), juce::Rectangle<int> (290, 70, 120, 40));
    EXPECT_EQ (window.versionLabel->getBounds(), juce::Rectangle<int> (290, 95, 150, 24));
    EXPECT_EQ (window.creditsList->getBounds(), juce::Rectangle<int> (10, 190, 430, 100));
    EXPECT_EQ (window.noticeLabel->getBounds(), juce::Rectangle<int> (0, 290, 450, 63));
    EXPECT_EQ (window.okButton->getBounds(), juce::Rectangle<int> (150, 355, 150, 24));
    EXPECT_EQ (window.okButton->getButtonText(), "OK");
    EXPECT_EQ (window.informationLabel->getText(), "KOLU");
    EXPECT_EQ (window.versionLabel->getText(), "Version " KOLU_TEST_VERSION);
    EXPECT_EQ (window.getName(), "InformationWindow");
}

// The owner is 100 lower, and the button moves up 50 to y = 305 with x unchanged, as a box centred
// vertically would.
TEST_F (InformationWindowTest, InAParentOfTheBoxSizeTheOkButtonStartsAt150)
{
    owner.setSize (450, 360);
    window.show();
    EXPECT_EQ (window.okButton->getX(), 150);
    EXPECT_EQ (window.okButton->getY(), 305);
}

TEST_F (InformationWindowTest, ListsEveryCreditWithItsOwnButtonInAListThatScrolls)
{
    window.show();
    // One legal button for each entry of thirdPartyCredits.
    ASSERT_EQ (window.legalButtons.size(), thirdPartyCredits().size());
    EXPECT_EQ (window.legalButtons.front()->getButtonText(), "JUCE Legal");
    auto* rows = window.creditsList->getViewedComponent();
    ASSERT_NE (rows, nullptr);
    EXPECT_GT (rows->getHeight(), window.creditsList->getHeight()) << "more credits than fit: the list scrolls";
    EXPECT_TRUE (window.creditsList->isVerticalScrollBarShown());
}

TEST_F (InformationWindowTest, ALegalButtonShowsThatLicenceFromThenOn)
{
    window.show();
    // The name is checked before the click, so a reordered list fails here instead of clicking
    // another credit.
    const size_t boost = 8;
    ASSERT_EQ (thirdPartyCredits()[boost].name, "Boost");
    ASSERT_TRUE (test::click (*window.legalButtons[boost]));

    ASSERT_EQ (window.legalTextViewer->getParentComponent(), &window);
    EXPECT_TRUE (window.legalTextViewer->isVisible());
    // The licence viewer takes exactly the bounds of the credits list it replaces.
    EXPECT_EQ (window.legalTextViewer->getBounds(), juce::Rectangle<int> (10, 190, 430, 100));
    EXPECT_TRUE (window.legalTextViewer->getText().contains ("Upstream-Name: Boost"));
    EXPECT_FALSE (window.creditsList->isVisible()) << "no way back to the credits";
    // isShowing is false because the list holding the button is hidden.
    EXPECT_FALSE (window.legalButtons[0]->isShowing());

    ASSERT_TRUE (test::click (*window.okButton));
    EXPECT_FALSE (window.isVisible());

    // Reopening keeps the licence in view, with the credits list still hidden.
    window.show();
    EXPECT_TRUE (window.legalTextViewer->isVisible());
    EXPECT_TRUE (window.legalTextViewer->getText().contains ("Upstream-Name: Boost")) << "the licence is kept";
    EXPECT_FALSE (window.creditsList->isVisible());
}

TEST (ThirdPartyCredits, EveryLicenceTextIsTheDebianCopyrightFileOfItsPackage)
{
    for (const auto& credit : thirdPartyCredits())
    {
        // Each credit's text must start with "Format: " and mention a licence, and its credit line
        // must span two lines.
        const auto text = legalTextOf (credit);
        EXPECT_TRUE (text.startsWith ("Format: ")) << credit.name;
        EXPECT_TRUE (text.contains ("License")) << credit.name;
        EXPECT_TRUE (credit.credit.containsChar ('\n')) << credit.name << ": two lines";
    }
}

TEST (ThirdPartyCredits, DamagedDataGivesNoText)
{
    const char garbage[] = "not compressed at all";
    // The size counts the terminating zero that sizeof includes; the bytes are plain text, not
    // packed data.
    const ThirdPartyCredit damaged{ "X", "x", garbage, static_cast<int> (sizeof (garbage)) };
    EXPECT_TRUE (legalTextOf (damaged).isEmpty());
}
} // namespace
} // namespace kolu::information_window_test
