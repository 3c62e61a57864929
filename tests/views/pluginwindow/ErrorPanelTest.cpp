/*
 * Tests ErrorPanel::showOnce against an ErrorWindow inside a 400x300 window. The first report
 * shows the panel and takes its blurred background, later reports only replace the message while
 * it is open, and after a close the next report shows it again. A counting listener gives the
 * number of opens and closes.
 */
#include "pluginwindow/ErrorPanel.h"

#include <gtest/gtest.h>

namespace kolu::error_panel_test
{
namespace
{
struct CountingListener : BlurBackgroundComponent::Listener
{
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent*, bool visible) override
    {
        // Picks opened or closed by the flag and increments the chosen counter.
        ++(visible ? opened : closed);
    }
    int opened = 0;
    int closed = 0;
};

struct ErrorFixture
{
    ErrorFixture()
    {
        window.setSize (400, 300);
        window.addChildComponent (panel);
        panel.addListener (&listener);
    }

    juce::Component window;
    ErrorWindow panel;
    CountingListener listener;
};

TEST (ErrorPanel, ShowsThePanelOnceHoweverOftenTheErrorIsReported)
{
    ErrorFixture f;
    // A hundred reports in a row still make only one open notification.
    for (int tick = 0; tick < 100; ++tick)
        ErrorPanel::showOnce (f.panel, "Disk full");
    EXPECT_EQ (f.listener.opened, 1);
    EXPECT_TRUE (f.panel.isVisible());
    EXPECT_EQ (f.panel.message, "Disk full");
    EXPECT_EQ (f.panel.getBounds(), f.window.getLocalBounds()) << "covers the window";
}

TEST (ErrorPanel, UpdatesTheTextOfAnOpenPanelWithoutShowingItAgain)
{
    ErrorFixture f;
    ErrorPanel::showOnce (f.panel, "first");
    // Copies of a juce::Image share their pixel data, and == compares that data object, so
    // equality below means the snapshot was not taken again.
    const auto background = f.panel.getBackgroundImage();
    ErrorPanel::showOnce (f.panel, "second");
    EXPECT_EQ (f.panel.message, "second");
    EXPECT_EQ (f.listener.opened, 1);
    EXPECT_TRUE (f.panel.getBackgroundImage() == background) << "the blurred picture is not retaken";
}

TEST (ErrorPanel, ShowsAgainOnceClosed)
{
    ErrorFixture f;
    ErrorPanel::showOnce (f.panel, "first");
    f.panel.close();
    ErrorPanel::showOnce (f.panel, "again");
    EXPECT_EQ (f.listener.opened, 2);
    EXPECT_EQ (f.listener.closed, 1);
    EXPECT_TRUE (f.panel.isVisible());
}
} // namespace
} // namespace kolu::error_panel_test
