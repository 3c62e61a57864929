// The tab column and the export overview in real windows on a (virtual) display: presses go through the
// framework's own mouse dispatch, mouse listeners included.
#include "ExportOverview.h"
#include "WorkflowTabbedComponent.h"
#include "support/TestWindow.h"
#include "window/PointerOnPeer.h"

#include <gtest/gtest.h>

namespace kolu::pages_window_test
{
namespace
{
TEST (PagesWindows, PressesOnAnOverviewChildSelectItsTabAndDisabledTabsIgnoreThem)
{
    WorkflowTabbedComponent tabs;
    juce::Component pages[3];
    // The overview holds a real child label, so the press lands on a descendant of the overview
    // rather than on the overview itself.
    auto* overview = new juce::Component();
    juce::Label child ({}, "child");
    overview->addAndMakeVisible (child);
    tabs.addTab ("Import File", nullptr, &pages[0], false, 0);
    tabs.addTab ("Preset", overview, &pages[1], false, 1);
    tabs.addTab ("Export File", nullptr, &pages[2], false, 2);
    test::TestWindow window (tabs, 600, 300);
    ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 600; }));
    // Sized only after the window has shown, when the overview has its laid-out bounds.
    child.setBounds (0, 0, overview->getWidth(), overview->getHeight());

    test::PointerOnPeer pointer (tabs);
    // The child's screen centre is turned into coordinates relative to tabs, the component the
    // pointer was made for.
    const auto onChild = child.getScreenBounds().getCentre() - tabs.getScreenPosition();
    pointer.click (onChild);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);

    // With the Export tab disabled, a press on its button must leave tab 1 selected.
    tabs.getTabbedButtonBar().getTabButton (2)->setEnabled (false);
    const auto onDisabled =
        tabs.getTabbedButtonBar().getTabButton (2)->getScreenBounds().getCentre() - tabs.getScreenPosition();
    pointer.click (onDisabled);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);

    // Detaches the stack-owned label from the overview before the locals unwind.
    child.getParentComponent()->removeChildComponent (&child);
}

TEST (PagesWindows, APressInTheLowerHalfOfTheExportOverviewStartsTheDrag)
{
    juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto normalised = folder.getChildFile ("normalised take #1.wav");
    normalised.replaceWithText ("audio");

    struct Case
    {
        juce::Point<int> at;
        bool drags;
        const char* label;
    };
    // At 163 by 118, (20, 100) lies in the lower half beside the icon and starts a drag; (90, 30)
    // in the upper half does not.
    for (const auto& c : { Case{ { 20, 100 }, true, "beside the icon" }, Case{ { 90, 30 }, false, "on the hint" } })
    {
        ExportOverview overview;
        overview.dragIcon.filePath = normalised.getFullPathName();
        overview.setInterceptsMouseClicks (true, true);
        test::TestWindow window (overview, 163, 118);
        ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 163; }));
        test::PointerOnPeer pointer (overview);
        pointer.moveTo (c.at);
        pointer.press (c.at);
        EXPECT_EQ (overview.dragIcon.isDragAndDropActive(), c.drags) << c.label;
        pointer.release (c.at);
        // Waits up to 100 × 20 ms for the drag to end, so no drag is still active when this window
        // closes.
        for (int i = 0; i < 100 && overview.dragIcon.isDragAndDropActive(); ++i)
            test::TestWindow::pumpMessages (20);
    }
    folder.deleteRecursively();
}

} // namespace
} // namespace kolu::pages_window_test
