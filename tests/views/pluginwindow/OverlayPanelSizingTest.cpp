/*
 * Tests OverlayPanelSizing within a plug-in window that has two registered panels, settings at
 * 640x570 and chooser at 500x400. Showing a panel grows each too-small side of the window to that
 * panel's minimum and locks resizing. Closing it restores the size from before the first open
 * panel and unlocks once no panel is open. getSizeToStore never reports a grown size, and
 * withinResizeLimits clamps a stored size on each axis.
 */
#include "pluginwindow/OverlayPanelSizing.h"
#include "support/BarePluginWindow.h"

#include <gtest/gtest.h>

namespace kolu::overlay_panel_sizing_test
{
namespace
{
// A window that sizes itself for its panels the way both plug-in editors do.
class SizedWindow : public test::BarePluginWindow, public BlurBackgroundComponent::Listener
{
public:
    SizedWindow (juce::AudioProcessor& p, int width, int height) : test::BarePluginWindow (p)
    {
        setResizable (true, true);
        // Limits of 260x165 to 10240x10240, which the clamping test below uses as well.
        setResizeLimits (260, 165, 10240, 10240);
        setSize (width, height);
        for (auto* panel : { &settings, &chooser })
            addChildComponent (*panel);
        sizing.registerPanel (settings, 640, 570, *this);
        sizing.registerPanel (chooser, 500, 400, *this);
    }

    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override
    {
        // Forwards each panel notification so the sizing object can grow, restore and lock the
        // window.
        sizing.panelVisibilityChanged (*panel, visible);
    }

    juce::Point<int> size() const { return { getWidth(), getHeight() }; }

    BlurBackgroundComponent settings, chooser;
    // Declared after the panels and built from the window itself, which is what its later resizes
    // and locks act on.
    OverlayPanelSizing sizing{ *this };
};

TEST (OverlayPanelSizing, GrowsAndLocksTheWindowForAPanelAndRestoresIt)
{
    test::BareProcessor processor;
    SizedWindow window (processor, 475, 165);

    window.settings.show();
    EXPECT_EQ (window.size(), juce::Point<int> (640, 570));
    EXPECT_FALSE (window.isResizable());
    EXPECT_EQ (window.settings.savedWidth, 475);
    EXPECT_EQ (window.settings.savedHeight, 165);
    // The stored size is the one from before growth.
    EXPECT_EQ (window.sizing.getSizeToStore(), juce::Point<int> (475, 165)) << "never the grown size";

    window.settings.close();
    EXPECT_EQ (window.size(), juce::Point<int> (475, 165));
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.sizing.getSizeToStore(), juce::Point<int> (475, 165));
}

TEST (OverlayPanelSizing, GrowsOnlyTheSideThatIsTooSmall)
{
    struct Case
    {
        juce::Point<int> window, grown;
        const char* label;
    };
    // Width and height are judged apart: 800x300 grows only in height, to 800x570, and 800x600 is
    // only locked.
    const Case cases[] = {
        { { 800, 600 }, { 800, 600 }, "large enough: only locked" },
        { { 800, 300 }, { 800, 570 }, "too low" },
        { { 500, 900 }, { 640, 900 }, "too narrow" },
    };
    for (const auto& c : cases)
    {
        test::BareProcessor processor;
        SizedWindow window (processor, c.window.x, c.window.y);
        window.settings.show();
        EXPECT_EQ (window.size(), c.grown) << c.label;
        EXPECT_FALSE (window.isResizable()) << c.label;
        window.settings.close();
        EXPECT_EQ (window.size(), c.window) << c.label;
    }
}

TEST (OverlayPanelSizing, KeepsTheFirstSavedSizeWhenAnOpenPanelIsShownAgain)
{
    test::BareProcessor processor;
    SizedWindow window (processor, 475, 165);
    // The saved size must stay 475x165 even though later shows happen at the grown 640x570.
    for (int i = 0; i < 5; ++i)
        window.settings.show();
    EXPECT_EQ (window.settings.savedWidth, 475);
    EXPECT_EQ (window.settings.savedHeight, 165);
    window.settings.close();
    EXPECT_EQ (window.size(), juce::Point<int> (475, 165));
}

TEST (OverlayPanelSizing, StoresTheSizeFromBeforeTheFirstOfTwoOpenPanels)
{
    test::BareProcessor processor;
    SizedWindow window (processor, 500, 400);
    // The chooser's 500x400 minimum needs no growth. Settings then grows the window to 640x570,
    // but the stored size stays the one from before the first panel opened.
    window.chooser.show();
    window.settings.show();
    EXPECT_EQ (window.size(), juce::Point<int> (640, 570));
    EXPECT_EQ (window.sizing.getSizeToStore(), juce::Point<int> (500, 400));

    window.settings.close();
    EXPECT_EQ (window.size(), juce::Point<int> (500, 400));
    // Closing settings restores 500x400 but keeps the lock, since the chooser is still open.
    EXPECT_FALSE (window.isResizable()) << "still locked: the chooser is open";
    window.chooser.close();
    EXPECT_EQ (window.size(), juce::Point<int> (500, 400));
}

TEST (OverlayPanelSizing, LeavesTheWindowAloneWhenAPanelClosesWithoutHavingOpened)
{
    test::BareProcessor processor;
    SizedWindow window (processor, 800, 600);
    // A close with no earlier show must not resize the window.
    window.settings.close();
    EXPECT_EQ (window.size(), juce::Point<int> (800, 600));
}

TEST (OverlayPanelSizing, BringsAStoredSizeWithinTheResizeLimits)
{
    test::BareProcessor processor;
    test::BarePluginWindow window (processor);
    window.setResizeLimits (260, 165, 10240, 10240);
    struct Case
    {
        juce::Point<int> stored, opened;
    };
    // Each axis is clamped on its own: 0 becomes 260, 99999 becomes 10240, -5 becomes 260 and 0
    // becomes 165, while values within the limits are kept.
    const Case cases[] = {
        { { 0, 99999 }, { 260, 10240 } },
        { { 800, 600 }, { 800, 600 } },
        { { -5, 0 }, { 260, 165 } },
        { { 288, 165 }, { 288, 165 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OverlayPanelSizing::withinResizeLimits (window, c.stored.x, c.stored.y), c.opened)
            << c.stored.toString();
}
} // namespace
} // namespace kolu::overlay_panel_sizing_test
