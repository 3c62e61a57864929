// The side menu and its panel, driven the way the framework delivers a click: the pressed component's own handlers,
// then the application-wide mouse listeners, among them the open panel. The panel's slide needs the display's
// scale, so these tests run on a (virtual) display; nothing is put on it.
#include "EditorTestSupport.h"

#include "support/Interaction.h"
#include "support/MouseEvents.h"

namespace kolu::side_menu_test
{
namespace
{
using test::deliverPendingMessages;
using test::openEditor;
using test::pumpMessages;

/** Collects the action messages it is sent. */
struct MessageRecorder : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** A press and release on the component, then the release as the panel (a global mouse listener) sees it. */
void clickOn (juce::Component& component, AutoCloseSidePanel& panel)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto event = test::mouseEventAt (component, centre, centre);
    component.mouseDown (event);
    component.mouseUp (event);
    panel.mouseUp (event);
}

/** Runs the message loop until no slide of the panel is under way (at most five seconds). */
bool slideEnds (juce::Component& panel)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int i = 0; i < 1000; ++i)
    {
        if (!animator.isAnimating (&panel))
        {
            deliverPendingMessages(); // the framework's show-and-hide callback comes as a message
            return true;
        }
        pumpMessages (5);
    }
    return false;
}

bool isOpen (const AutoCloseSidePanel& panel) { return panel.isPanelShowing() && panel.isVisible(); }

TEST (SideMenu, SixButtonsAtFixedPlacesEachSendingOneMessage)
{
    struct Case
    {
        IconTextButton SideMenu::*button;
        const char* caption;
        juce::Rectangle<int> bounds;
        const char* tooltip;
        const char* message;
    };
    const Case cases[] = {
        { &SideMenu::settingsButton, "Settings", { 10, 30, 170, 20 }, "Meter Preset and Warning Settings", "settings" },
        { &SideMenu::saveSessionButton, "Save Session", { 10, 60, 170, 20 }, "Save Session To Disk", "save" },
        { &SideMenu::loadSessionButton, "Load Session", { 10, 90, 170, 20 }, "Load Session From Disk", "load" },
        { &SideMenu::exportButton, "Export CSV", { 10, 120, 170, 20 }, "Export CSV File", "export" },
        { &SideMenu::informationButton, "Information", { 10, 150, 170, 20 }, "About Kolu", "information" },
        { &SideMenu::helpButton,
          "Show Help",
          { 10, 180, 170, 20 },
          "Show on screen help on each part of the plugin",
          "help" },
    };
    EXPECT_EQ (SideMenu::settingsCallback, "settings");
    EXPECT_EQ (SideMenu::exportCallback, "export");
    EXPECT_EQ (SideMenu::saveSessionCallback, "save");
    EXPECT_EQ (SideMenu::loadCallback, "load");
    EXPECT_EQ (SideMenu::helpCallback, "help");
    EXPECT_EQ (SideMenu::informationCallback, "information");

    for (const auto size : { juce::Point<int> (185, 400), juce::Point<int> (60, 50) })
    {
        SideMenu menu;
        MessageRecorder recorder;
        menu.addActionListener (&recorder);
        menu.setSize (size.x, size.y);
        for (const auto& c : cases)
        {
            auto& button = menu.*(c.button);
            EXPECT_EQ (button.getBounds(), c.bounds) << c.caption << " in a menu " << size.x << " wide";
            EXPECT_EQ (button.getName(), c.caption);
            EXPECT_EQ (button.getTooltip(), c.tooltip);
            EXPECT_EQ (button.foreground, juce::Colour (0xffe0dfe4));

            recorder.messages.clear();
            const auto centre = button.getLocalBounds().getCentre().toFloat();
            juce::Component& pressed = button; // the framework calls the handlers through the component
            pressed.mouseDown (test::mouseEventAt (button, centre, centre));
            pressed.mouseUp (test::mouseEventAt (button, centre, centre));
            deliverPendingMessages();
            EXPECT_EQ (recorder.messages, juce::StringArray (c.message)) << c.caption;
        }
        menu.removeActionListener (&recorder);
    }
}

/** A panel over a plain parent, opened from code. */
struct PanelOverParent
{
    PanelOverParent()
    {
        parent.setSize (400, 300);
        parent.addAndMakeVisible (panel);
    }

    juce::Component parent;
    juce::Component content;
    AutoCloseSidePanel panel{ "Menu", 200, false, &content, false };
};

TEST (AutoCloseSidePanel, LetsTheOpeningReleaseThroughAndClosesAtTheNext)
{
    PanelOverParent scene;
    auto& panel = scene.panel;
    EXPECT_FALSE (panel.isPanelShowing());
    clickOn (scene.parent, panel); // closed: a release changes nothing
    EXPECT_FALSE (panel.isPanelShowing());

    for (int opening = 0; opening < 3; ++opening)
    {
        panel.showOrHide (true);
        clickOn (scene.parent, panel); // the release of the opening click
        EXPECT_TRUE (isOpen (panel)) << "opening " << opening;
        ASSERT_TRUE (slideEnds (panel));
        EXPECT_TRUE (isOpen (panel)) << "opening " << opening;
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (200, 0, 200, 300));

        clickOn (scene.parent, panel);
        EXPECT_FALSE (panel.isVisible()) << "hidden at the release itself, opening " << opening;
        EXPECT_FALSE (panel.isPanelShowing()) << "and counted as closed, opening " << opening;
        ASSERT_TRUE (slideEnds (panel));
        EXPECT_FALSE (panel.isVisible());
        EXPECT_EQ (panel.getX(), 400) << "slid off the right edge";
    }
}

TEST (AutoCloseSidePanel, ClosedThroughTheFrameworkItStillLetsTheNextOpeningsReleaseThrough)
{
    PanelOverParent scene;
    auto& panel = scene.panel;
    panel.showOrHide (true);
    clickOn (scene.parent, panel);
    panel.juce::SidePanel::showOrHide (false);
    ASSERT_TRUE (slideEnds (panel));

    panel.showOrHide (true);
    clickOn (scene.parent, panel);
    EXPECT_TRUE (isOpen (panel));
}

class AnalyserMenu : public ::testing::Test
{
protected:
    void openMenu() { clickOn (editor->menuButton, editor->sidePanel); }

    test::FedProcessor fed;
    KoluLoudnessSuiteAudioProcessor& processor = fed.processor;
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> editor = openEditor (processor);
};

TEST_F (AnalyserMenu, WhileItSlidesInAClickWhereAnEntryShowsIsTheEntrys)
{
    auto& panel = editor->sidePanel;
    auto& entry = editor->sideMenu.exportButton;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    editor->setVisible (true); // found by a hit as a window's content is

    // Each frame of the slide that shows the entry's middle inside the window: a click there lands on the entry (a
    // picture of the panel would let it through to the meters under it). The slide takes 250 ms of the clock: a
    // machine too busy to run the message loop meanwhile shows no frame between its start and its end, so the menu
    // slides in again, up to ten times, until some frame shows the entry.
    int framesInside = 0;
    for (int slide = 0; slide < 10 && framesInside == 0; ++slide)
    {
        if (slide > 0)
        {
            panel.juce::SidePanel::showOrHide (false);
            ASSERT_TRUE (slideEnds (panel));
        }
        openMenu();
        ASSERT_TRUE (animator.isAnimating (&panel));
        for (int i = 0; i < 1000 && animator.isAnimating (&panel); ++i)
        {
            pumpMessages (5);
            const auto centre = editor->getLocalPoint (&entry, entry.getLocalBounds().getCentre());
            if (!animator.isAnimating (&panel) || !editor->getLocalBounds().contains (centre))
                continue;
            ++framesInside;
            EXPECT_EQ (editor->getComponentAt (centre), &entry)
                << "frame " << framesInside << ", panel at " << panel.getX();
        }
        ASSERT_TRUE (slideEnds (panel));
        EXPECT_TRUE (isOpen (panel));
        EXPECT_EQ (panel.getRight(), editor->getWidth());
    }
    EXPECT_GT (framesInside, 0) << "the entry itself came into the window while the panel slid";
}

TEST_F (AnalyserMenu, OpensAtEveryClickOfTheMenuButtonAndStaysOpen)
{
    auto& panel = editor->sidePanel;
    EXPECT_EQ (panel.getContent(), &editor->sideMenu);
    EXPECT_EQ (panel.getTitleText(), "Menu");
    EXPECT_FALSE (panel.isPanelOnLeft());

    for (int opening = 0; opening < 3; ++opening)
    {
        openMenu();
        EXPECT_TRUE (isOpen (panel)) << "opening " << opening;
        // Reopened at once after a click outside, the panel is shown when its slide is over, and stays.
        pumpMessages (300);
        ASSERT_TRUE (slideEnds (panel));
        pumpMessages (100);
        EXPECT_TRUE (isOpen (panel)) << "opening " << opening;
        EXPECT_EQ (panel.getBounds(), editor->getLocalBounds().removeFromRight (200)) << "opening " << opening;

        clickOn (editor->title, panel); // outside the panel
        EXPECT_FALSE (panel.isVisible()) << "opening " << opening;
        EXPECT_FALSE (panel.isPanelShowing()) << "opening " << opening;
    }
}

TEST_F (AnalyserMenu, AClickOnAMenuButtonSendsOneMessageAndClosesThePanelAtThatRelease)
{
    // The window's own handling of the messages is left out: here only what the menu sends counts.
    editor->sideMenu.removeActionListener (editor.get());
    MessageRecorder recorder;
    editor->sideMenu.addActionListener (&recorder);

    for (auto& entry : editor->sideMenu.entries())
    {
        recorder.messages.clear();
        openMenu();
        ASSERT_TRUE (slideEnds (editor->sidePanel));
        ASSERT_TRUE (isOpen (editor->sidePanel));

        clickOn (entry.button, editor->sidePanel);
        EXPECT_FALSE (editor->sidePanel.isVisible()) << entry.message;
        EXPECT_FALSE (editor->sidePanel.isPanelShowing()) << entry.message;
        deliverPendingMessages();
        EXPECT_EQ (recorder.messages, juce::StringArray (entry.message));
        ASSERT_TRUE (slideEnds (editor->sidePanel));
        EXPECT_FALSE (editor->sidePanel.isVisible()) << entry.message;
    }
    editor->sideMenu.removeActionListener (&recorder);
}

TEST (AnalyserMenuSize, ALowWindowOpensExpandedWithinTheExpandedLayoutsLimits)
{
    struct Case
    {
        const char* label;
        bool collapseWithTheButton;
        juce::Point<int> expected;
    };
    // A window opened collapsed can be resized: the expanded layout's minimum height applies at once. Collapsed by
    // the expand button it cannot, and keeps the 300 the menu asks for.
    const Case cases[] = { { "opened collapsed", false, { 475, 390 } },
                           { "collapsed by the button", true, { 475, 300 } } };
    for (const auto& c : cases)
    {
        test::FedProcessor fed;
        auto& processor = fed.processor;
        processor.IsViewExpanded.store (c.collapseWithTheButton);
        processor.WindowWidth.store (800);
        processor.WindowHight.store (600);
        auto editor = openEditor (processor);
        if (c.collapseWithTheButton)
        {
            ASSERT_TRUE (test::click (editor->expandButton));
        }
        ASSERT_EQ (editor->getWidth(), 475) << c.label;
        ASSERT_EQ (editor->getHeight(), 165) << c.label;
        ASSERT_FALSE (processor.IsViewExpanded.load());
        EXPECT_EQ (editor->isResizable(), !c.collapseWithTheButton) << c.label;

        clickOn (editor->menuButton, editor->sidePanel);
        EXPECT_EQ (editor->getWidth(), c.expected.x) << c.label;
        EXPECT_EQ (editor->getHeight(), c.expected.y) << c.label;
        EXPECT_TRUE (processor.IsViewExpanded.load()) << c.label;
        EXPECT_TRUE (editor->visualization.isVisible()) << c.label << ": the expanded layout";
        EXPECT_TRUE (isOpen (editor->sidePanel)) << c.label;
        ASSERT_TRUE (slideEnds (editor->sidePanel));
        EXPECT_EQ (editor->sidePanel.getBounds(), editor->getLocalBounds().removeFromRight (200)) << c.label;
    }
}

TEST_F (AnalyserMenu, AHighWindowKeepsItsSizeAndLayout)
{
    processor.IsViewExpanded.store (false);
    editor->setSize (475, 300); // resizable while collapsed
    openMenu();
    EXPECT_EQ (editor->getHeight(), 300);
    EXPECT_FALSE (processor.IsViewExpanded.load());
    EXPECT_TRUE (isOpen (editor->sidePanel));
}

} // namespace
} // namespace kolu::side_menu_test
