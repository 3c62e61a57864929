/*
 * Exercises the workflow tab column and the standalone header. The Frame fixture builds five tabs
 * over plain member pages and gives the third an overview holding a child. It also registers a
 * Recorder that logs each (new, previous) index pair from tabChanged. Tests press tab buttons with
 * synthetic mouse-downs and check reported changes, overview ownership, column depth, tab lengths,
 * icon lookup, painted pixels, and the header's layout and callbacks.
 */
#include "StandaloneHeader.h"
#include "WorkflowTabButton.h"
#include "WorkflowTabbedComponent.h"
#include "icons/Icons.h"
#include "support/MouseEvents.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolu::workflow_frame_test
{
namespace
{
struct Recorder : WorkflowTabbedComponent::Listener
{
    void tabChanged (int newIndex, int previousIndex) override { calls.push_back ({ newIndex, previousIndex }); }
    std::vector<std::pair<int, int>> calls;
};

/** Five steps with plain components as pages, the third with an overview holding a child. */
struct Frame : ::testing::Test
{
    void SetUp() override
    {
        tabs.setTabsBackgroundColour (juce::Colour (0xff23183e));
        const char* names[] = { "Import File", "Preset", "Analyse", "Comply To Preset", "Export File" };
        for (int i = 0; i < 5; ++i)
        {
            juce::Component* overview = nullptr;
            if (i == 2)
            {
                overview = new juce::Component();
                overview->addAndMakeVisible (overviewChild);
                overviewChild.setBounds (0, 0, 20, 20);
            }
            tabs.addTab (names[i], overview, &pages[i], false, i);
        }
        // Added after the tabs, so the report that the first addTab makes, seen in
        // ListenerAddedTwiceIsCalledOnce, is not recorded; the first entry comes from a press.
        tabs.addListener (&recorder);
        tabs.setBounds (0, 0, 900, 600);
    }
    // The child is a fixture member placed inside an overview that the tabs own, so it is detached
    // from that overview here.
    void TearDown() override { overviewChild.getParentComponent()->removeChildComponent (&overviewChild); }

    // Assumes each tab button is a WorkflowTabButton.
    WorkflowTabButton& button (int i)
    {
        return *dynamic_cast<WorkflowTabButton*> (tabs.getTabbedButtonBar().getTabButton (i));
    }
    void press (int i) { button (i).mouseDown (test::mouseEventAt (button (i), { 5.0f, 5.0f }, { 5.0f, 5.0f })); }

    juce::Component overviewChild;
    juce::Component pages[5];
    WorkflowTabbedComponent tabs;
    Recorder recorder;
};

// Expected calls: (1, 0) for the first press, none for the repeated press or for the presses on
// the disabled button and the disabled component, then (2, 1) from the overview child, two in all.
TEST_F (Frame, PressesSelectOnlyEnabledTabsAndReportOnlyChanges)
{
    press (1);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0], std::make_pair (1, 0));

    press (1); // already current
    EXPECT_EQ (recorder.calls.size(), 1u);

    button (3).setEnabled (false);
    press (3);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);

    tabs.setEnabled (false);
    press (4);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
    tabs.setEnabled (true);

    // a press on a child of an enabled overview reaches its button
    button (2).mouseDown (test::mouseEventAt (overviewChild, { 2.0f, 2.0f }, { 2.0f, 2.0f }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 2);
    EXPECT_EQ (recorder.calls.back(), std::make_pair (2, 1));
    EXPECT_EQ (recorder.calls.size(), 2u);
}

TEST_F (Frame, OverviewIsOwnedByItsButtonAndPassesClicksToItsChildren)
{
    auto* overview = button (2).getExtraComponent();
    ASSERT_NE (overview, nullptr);
    EXPECT_EQ (overview->getParentComponent(), &button (2));
    bool self = true, children = false;
    // Both flags start opposite to the expectation, so passing proves the call set each one: the
    // overview ignores clicks itself but lets its children take them.
    overview->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    // An overview in the column deepens it from 200 to 300.
    EXPECT_EQ (tabs.getTabBarDepth(), 300);
}

TEST (WorkflowTabbedComponentTest, ColumnDepthAndTabLengths)
{
    struct Case
    {
        int tabs;
        bool withOverview;
        int depth;
        int length;
    };
    // The expected lengths split the 600-pixel height evenly: 600 / 5 = 120, and 600 / 7 ≈ 85.7,
    // truncated to 85.
    for (const auto& c : { Case{ 5, false, 200, 120 }, Case{ 7, true, 300, 85 } })
    {
        WorkflowTabbedComponent tabs;
        for (int i = 0; i < c.tabs; ++i)
            tabs.addTab ("Step " + juce::String (i), c.withOverview ? new juce::Component() : nullptr, nullptr, false,
                         i);
        tabs.setBounds (0, 0, 800, 600);
        EXPECT_EQ (tabs.getTabBarDepth(), c.depth);
        EXPECT_EQ (tabs.getTabbedButtonBar().getTabButton (0)->getBestTabLength (c.depth), c.length);
    }
}

TEST (WorkflowTabbedComponentTest, OverviewForAnIndexWithoutATabIsDeleted)
{
    struct Tracked : juce::Component
    {
        explicit Tracked (bool& d) : deleted (d) {}
        ~Tracked() override { deleted = true; }
        bool& deleted;
    };
    // deleted is declared before tabs, so it outlives any deletion the tabs do later.
    bool deleted = false;
    WorkflowTabbedComponent tabs;
    // The tab is appended at 0, so index 3 names no tab and the overview is deleted at once; the
    // depth is still 300 afterwards.
    tabs.addTab ("Import File", new Tracked (deleted), nullptr, false, 3); // appended at 0, index 3 names none
    EXPECT_TRUE (deleted);
    EXPECT_EQ (tabs.getTabBarDepth(), 300);
}

TEST (WorkflowTabbedComponentTest, ListenerAddedTwiceIsCalledOnce)
{
    WorkflowTabbedComponent tabs;
    Recorder recorder;
    // The duplicate and the null listener are ignored; the first tab's report then arrives once,
    // with both indices 0.
    tabs.addListener (&recorder);
    tabs.addListener (&recorder);
    tabs.addListener (nullptr);
    tabs.addTab ("Import File", nullptr, nullptr, false, 0); // the first tab becomes current
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0], std::make_pair (0, 0));
}

TEST (WorkflowTabButtonTest, IconsByLowerCasedName)
{
    const auto same = [] (const juce::Path& a, const juce::Path& b) { return a.toString() == b.toString(); };
    // Matching ignores case but needs the full name, so "import" finds no icon.
    EXPECT_TRUE (same (WorkflowTabButton::iconForName ("Comply To Preset"), Icons::getPath (Icons::Icon::compliance)));
    EXPECT_TRUE (same (WorkflowTabButton::iconForName ("comply to preset"), Icons::getPath (Icons::Icon::compliance)));
    EXPECT_TRUE (same (WorkflowTabButton::iconForName ("EXPORT FILE"), Icons::getPath (Icons::Icon::exportFile)));
    EXPECT_TRUE (WorkflowTabButton::iconForName ("Mixdown").isEmpty());
    EXPECT_TRUE (WorkflowTabButton::iconForName ("import").isEmpty());
}

TEST_F (Frame, PixelsOfColumnCurrentTabAndVeil)
{
    button (3).setEnabled (false);
    // Tabs are 120 pixels tall since five share 600: tab 0 spans y 0 to 120, tab 1 holds y 130,
    // and the disabled tab 3 holds y 370.
    const auto image = test::renderComponent (tabs, 900, 600);
    // the column colour in the last pixel of the bodies (width - 17), background in the last 16
    EXPECT_TRUE (test::isNear (image.getPixelAt (300 - 17, 180), juce::Colour (0xff59516e)));
    EXPECT_TRUE (test::isNear (image.getPixelAt (300 - 2, 180), juce::Colour (0xff23183e)));
    // the current tab (0): gradient outline towards blue on the right, arrow tip at mid-height
    const auto outlineRight = image.getPixelAt (300 - 19, 60);
    EXPECT_GT (outlineRight.getBlue(), 150);
    const auto arrow = image.getPixelAt (300 - 6, 60);
    EXPECT_GT (arrow.getBlue(), 150);
    // Near the top of tab 0 the arrow's column is background, while at mid-height y 60 it carries
    // the arrow.
    EXPECT_TRUE (test::isNear (image.getPixelAt (300 - 6, 2), juce::Colour (0xff23183e)));
    // a body of another tab is plain, a disabled one veiled
    EXPECT_TRUE (test::isNear (image.getPixelAt (10, 130), juce::Colour (0xff23183e)));
    // The veil is a translucent colour laid over the background, matched within a tolerance of 3.
    const auto veiled = juce::Colour (0xff23183e).overlaidWith (juce::Colour (0x7f9791ac));
    EXPECT_TRUE (test::isNear (image.getPixelAt (10, 370), veiled, 3));
}

TEST (StandaloneHeaderTest, ExpandTogglesAndSwapsIcons)
{
    struct Listener : StandaloneHeader::Listener
    {
        void expandCallback (bool e) override { expands.push_back (e); }
        void helpCallback() override { ++helps; }
        std::vector<bool> expands;
        int helps = 0;
    } listener;
    StandaloneHeader header;
    header.addListener (&listener);
    // Added twice, yet helps ends at 1 and expands holds two entries, so each callback runs once
    // per click.
    header.addListener (&listener);
    header.setBounds (0, 0, 800, 50);
    EXPECT_EQ (header.expandButton.getBounds(), juce::Rectangle<int> (770, 16, 18, 18));
    EXPECT_EQ (header.helpButton.getBounds(), juce::Rectangle<int> (746, 15, 20, 20));
    EXPECT_EQ (header.title.getBounds(), juce::Rectangle<int> (0, 0, 200, 45));

    const auto iconBefore = test::renderComponent (header, 800, 50).getClippedImage ({ 770, 16, 18, 18 });
    header.expandButton.triggerClick();
    // triggerClick delivers asynchronously, so the dispatch loop runs before each next step.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    header.expandButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    header.helpButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // false then true: the header starts expanded and each click flips it.
    EXPECT_EQ (listener.expands, (std::vector<bool>{ false, true }));
    EXPECT_EQ (listener.helps, 1);

    // Setting the state directly calls no listener, but the icon still changes from the one
    // captured while expanded.
    header.setExpanded (false);
    EXPECT_EQ (listener.expands.size(), 2u);
    const auto image = test::renderComponent (header, 800, 50);
    EXPECT_GT (
        test::countDifferentPixels (image.getClippedImage ({ 770, 16, 18, 18 }).createCopy(), iconBefore.createCopy()),
        0);
    // y 48 lies below the 45-pixel title.
    EXPECT_EQ (image.getPixelAt (400, 48), juce::Colours::white);
}

} // namespace
} // namespace kolu::workflow_frame_test
