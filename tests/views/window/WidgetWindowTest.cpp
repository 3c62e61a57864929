// The panels, the drag icon and the hover combo box in real top-level windows on a (virtual) display,
// driven by mouse events through the window's peer.
#include "chooser/TemporaryFolder.h"
#include "controls/HoverComboBox.h"
#include "display/DraggableIcon.h"
#include "panels/DialogueBox.h"
#include "support/Interaction.h"
#include "window/PointerOnPeer.h"

#include <gtest/gtest.h>

namespace kolu::widget_window_test
{
namespace
{
/** A window's content that grows for its panels as the program's does. */
class WindowContent : public test::Checkerboard, public BlurBackgroundComponent::Listener
{
public:
    // When a panel shows, the window grows to at least the panel's minimum; when the panel hides,
    // the window goes back to the saved size. For example, 260 × 160 with a minimum of 300 × 200
    // becomes 300 × 200 and returns to 260 × 160 on close.
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override
    {
        if (visible)
        {
            // The size is saved before setSize changes it, because hiding restores exactly these
            // values.
            panel->savedWidth = getWidth();
            panel->savedHeight = getHeight();
            setSize (std::max (getWidth(), panel->minimumWidth), std::max (getHeight(), panel->minimumHeight));
        }
        else
        {
            setSize (panel->savedWidth, panel->savedHeight);
        }
    }
};

TEST (WidgetWindows, ANoticeGrowsTheWindowCoversItAndClosesOnItsButton)
{
    WindowContent content;
    test::TestWindow window (content, 260, 160);
    DialogueBox notice;
    content.addChildComponent (notice);
    notice.addListener (&content);
    // With yes and no hidden, the notice offers only its ok button, which the click below uses.
    notice.yesButton.setVisible (false);
    notice.noButton.setVisible (false);
    notice.message = "Saved";
    notice.minimumWidth = 300;
    notice.minimumHeight = 200;
    // The window must be at its starting width before the notice shows, so that the growth is
    // measured from a known size.
    ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 260; }));

    notice.show();
    // A dark pixel with blue under 90, red under 60 and green under 50 counts as the notice's band
    // covering the window.
    const auto violet = [] (juce::Colour c) { return c.getBlue() < 90 && c.getRed() < 60 && c.getGreen() < 50; };
    ASSERT_TRUE (window.waitUntil ([&] (const juce::Image& pixels)
                                   { return pixels.getWidth() == 300 && violet (pixels.getPixelAt (5, 100)); }))
        << "the window grew to 300 × 200 and the band covers it";
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    test::PointerOnPeer pointer (content);
    // The button's bounds are relative to the notice. The notice sits at (0, 0) of the content, so
    // the centre is also the point in the window's coordinates.
    pointer.click (notice.okButton.getBounds().getCentre());
    EXPECT_FALSE (notice.isVisible());
    EXPECT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 260; }))
        << "the window is back at its size";
}

TEST (WidgetWindows, DraggingTheIconStartsADragOnlyWithAFileToOffer)
{
    test::TemporaryFolder folder;
    const auto file = folder.addFile ("normalised.wav");

    // Runs once with an empty filePath and once with a real file, in a fresh window each time.
    for (const bool withFile : { false, true })
    {
        test::Checkerboard content;
        DraggableIcon icon;
        icon.setFill (juce::Colours::black);
        content.addAndMakeVisible (icon);
        // The icon is fitted into 10, 10, 45 × 58, so the point (30, 40) used below lies on it.
        icon.setTransformToFit ({ 10.0f, 10.0f, 45.0f, 58.0f }, juce::RectanglePlacement::centred);
        icon.filePath = withFile ? file.getFullPathName() : juce::String();
        test::TestWindow window (content, 120, 100);
        ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 120; }));

        test::PointerOnPeer pointer (content);
        pointer.moveTo ({ 30, 40 });
        pointer.press ({ 30, 40 });
        // The drag is checked right after the press, with no movement in between.
        EXPECT_EQ (icon.isDragAndDropActive(), withFile) << (withFile ? "with a file" : "without a file");
        if (withFile)
        {
            EXPECT_EQ (icon.getCurrentDragDescription().toString(), "Normalised wav file");
        }
        pointer.release ({ 30, 40 });
        // The framework fades its drag image out and forgets the drag on a timer.
        for (int i = 0; i < 100 && icon.isDragAndDropActive(); ++i)
            test::TestWindow::pumpMessages (20);
        EXPECT_FALSE (icon.isDragAndDropActive());
        // Dragging must not move or delete the offered file.
        EXPECT_TRUE (file.existsAsFile()) << "the file stays where it is";
    }
}

/** Counts its own paints. */
class CountingComboBox : public HoverComboBox
{
public:
    void paint (juce::Graphics& g) override
    {
        // A paint is counted before the base class paints, so every call is counted.
        ++paints;
        HoverComboBox::paint (g);
    }
    int paints = 0;
};

TEST (WidgetWindows, TheHoverComboBoxRepaintsWhenThePointerEntersOverItsTextAndLeaves)
{
    test::Checkerboard content;
    CountingComboBox box;
    box.addItem ("EBU R-128", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    content.addAndMakeVisible (box);
    box.setBounds (20, 20, 200, 30);
    test::TestWindow window (content, 260, 80);
    ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 260; }));

    test::PointerOnPeer pointer (content);
    // Parks the pointer at (250, 70), outside the box's 20..220 × 20..50, so that the next move is
    // a clear enter.
    pointer.moveTo ({ 250, 70 });
    test::TestWindow::pumpMessages (100);
    // The baseline is taken after pumping, so paints from showing and from the move out have
    // already run.
    const auto before = box.paints;
    // (60, 35) lies inside the box's bounds.
    pointer.moveTo ({ 60, 35 }); // over the inner label with the text
    test::TestWindow::pumpMessages (100);
    EXPECT_GT (box.paints, before) << "entering repaints";

    const auto inside = box.paints;
    // Moves back to the same spot outside the box, so this time the pointer leaves.
    pointer.moveTo ({ 250, 70 });
    test::TestWindow::pumpMessages (100);
    EXPECT_GT (box.paints, inside) << "leaving repaints";
}
} // namespace
} // namespace kolu::widget_window_test
