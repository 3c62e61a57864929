/*
 * Tests that a BlurBackgroundComponent, once shown, first tells its listeners so an owner can
 * grow, then covers its parent from the origin and takes a blurred snapshot of it. On close it
 * tells them again so the owner can take back the size stored on the panel. Helper listeners
 * record the order of calls, grow and restore their owner, or delete the panel during a
 * notification, to check that show stops touching a freed panel. The image tests compare the blur
 * with the framework's Gaussian kernel, check that it spreads evenly in each direction, and check
 * that the panel's own painting never reaches its background.
 */
#include "panels/BlurBackgroundComponent.h"
#include "support/Interaction.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kolu::blur_background_component_test
{
namespace
{
/** An owner that grows to a panel's minimum size while it is shown and takes its size back afterwards,
    as the program's window content does. */
class GrowingOwner : public juce::Component, public BlurBackgroundComponent::Listener
{
public:
    // Stores the size from before any growth in the panel's savedWidth and savedHeight, so the
    // close branch can restore it exactly. It grows only the sides below the panel's minimum:
    // 200x150 with a minimum of 450x460 becomes 450x460, and 500x100 would become 500x460.
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override
    {
        calls.push_back (visible);
        if (visible)
        {
            panel->savedWidth = getWidth();
            panel->savedHeight = getHeight();
            if (getWidth() < panel->minimumWidth || getHeight() < panel->minimumHeight)
                setSize (std::max (getWidth(), panel->minimumWidth), std::max (getHeight(), panel->minimumHeight));
            sizeWhenTold = getBounds();
        }
        else
        {
            // The size comes back from the panel's fields rather than from the owner, so whatever
            // the panel holds at close decides the restored size.
            setSize (panel->savedWidth, panel->savedHeight);
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }

    // One entry per notification in the order received, so a show followed by a close gives {true,
    // false}.
    std::vector<bool> calls;
    juce::Rectangle<int> sizeWhenTold;
};

// Appends its id on every notification, so one shared log shows the order in which several
// listeners were told.
struct RecordingListener : BlurBackgroundComponent::Listener
{
    RecordingListener (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent*, bool) override { log.push_back (id); }
    std::vector<int>& log;
    int id;
};

TEST (BlurBackgroundComponent, OwnerBelowTheMinimumGrowsBeforeTheSnapshotAndIsRestoredExactly)
{
    GrowingOwner owner;
    owner.setSize (200, 150);
    BlurBackgroundComponent panel;
    owner.addChildComponent (panel);
    panel.addListener (&owner);
    panel.minimumWidth = 450;
    panel.minimumHeight = 460;

    // The owner grows inside the show notification, and only then are the panel's bounds and
    // snapshot taken: both come out 450x460, not 200x150.
    panel.show();
    EXPECT_EQ (owner.getBounds(), juce::Rectangle<int> (0, 0, 450, 460));
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 450, 460)) << "the panel covers the grown owner";
    ASSERT_TRUE (panel.getBackgroundImage().isValid());
    EXPECT_EQ (panel.getBackgroundImage().getBounds(), juce::Rectangle<int> (0, 0, 450, 460))
        << "the snapshot is of the grown owner";
    EXPECT_TRUE (panel.isVisible());
    // The panel holds the pre-growth size that the owner wrote into it during the notification.
    EXPECT_EQ (panel.savedWidth, 200);
    EXPECT_EQ (panel.savedHeight, 150);

    panel.close();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (owner.getBounds(), juce::Rectangle<int> (0, 0, 200, 150));
    EXPECT_EQ (owner.calls, (std::vector<bool>{ true, false }));
}

// The minimums are left untouched here, and the test expects no growth: 320x240 is not below them,
// yet the size is still stored on the panel.
TEST (BlurBackgroundComponent, ZeroMinimumLeavesTheOwnerAloneButStoresItsSize)
{
    GrowingOwner owner;
    owner.setSize (320, 240);
    BlurBackgroundComponent panel;
    owner.addChildComponent (panel);
    panel.addListener (&owner);

    panel.show();
    EXPECT_EQ (owner.getBounds(), juce::Rectangle<int> (0, 0, 320, 240));
    EXPECT_EQ (panel.savedWidth, 320);
    EXPECT_EQ (panel.savedHeight, 240);
    panel.close();
    EXPECT_EQ (owner.getBounds(), juce::Rectangle<int> (0, 0, 320, 240));
}

// Expects the duplicate add of first and the null add to change nothing. Each of show and close
// tells second before first, giving 2, 1, 2, 1.
TEST (BlurBackgroundComponent, ListenersAreToldOnceEachNewestFirstAndNullIsIgnored)
{
    juce::Component owner;
    owner.setSize (50, 50);
    BlurBackgroundComponent panel;
    owner.addChildComponent (panel);

    std::vector<int> log;
    RecordingListener first (log, 1), second (log, 2);
    panel.addListener (&first);
    panel.addListener (&second);
    panel.addListener (&first);
    panel.addListener (nullptr);

    panel.show();
    panel.close();
    EXPECT_EQ (log, (std::vector<int>{ 2, 1, 2, 1 }));
}

/** Deletes the panel it is told about. */
struct DeletingListener : BlurBackgroundComponent::Listener
{
    // Deletes the panel on either notification, whether it is shown or closed.
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool) override { delete panel; }
};

// The deleter is added last and so is told first. The empty log shows that show stops notifying
// once the panel is gone, so the earlier listener is never reached.
TEST (BlurBackgroundComponent, AListenerMayDeleteThePanelWhileShowTellsIt)
{
    // Under the address sanitizer a use of the freed panel after the notification fails this test.
    juce::Component owner;
    owner.setSize (80, 60);
    auto* panel = new BlurBackgroundComponent();
    owner.addChildComponent (panel);

    std::vector<int> log;
    RecordingListener earlier (log, 1);
    DeletingListener deleter;
    panel->addListener (&earlier);
    panel->addListener (&deleter);

    // The SafePointer turns null when the panel is destroyed, so the test can check the deletion
    // without touching freed memory.
    const juce::Component::SafePointer<BlurBackgroundComponent> watch (panel);
    panel->show();
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_TRUE (log.empty()) << "the listeners after the deleting one are not told";
    // A destroyed juce::Component removes itself from its parent, so the owner is left with no
    // children.
    EXPECT_EQ (owner.getNumChildComponents(), 0);
}

TEST (BlurBackgroundComponent, CoversItsParentAtTheOriginWhereverTheParentSits)
{
    juce::Component window;
    window.setSize (400, 300);
    juce::Component parent;
    window.addAndMakeVisible (parent);
    // The parent sits at (30, 40) in the window, but the panel's bounds are relative to the
    // parent, so it is expected at (0, 0) with the parent's 200x100 size.
    parent.setBounds (30, 40, 200, 100);
    BlurBackgroundComponent panel;
    parent.addChildComponent (panel);

    panel.show();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
}

TEST (BlurBackgroundComponent, WithoutAParentTakesNoSnapshot)
{
    BlurBackgroundComponent panel;
    panel.setSize (40, 40);
    // Without a parent there is nothing to snapshot, and the background image stays invalid.
    panel.getBackground();
    EXPECT_FALSE (panel.getBackgroundImage().isValid());
}

/** One opaque white pixel in the middle of a transparent parent. */
class OneDot : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        // For the 21x21 parent below, the dot lands at (10, 10), the centre that the test measures
        // from.
        g.fillRect (getWidth() / 2, getHeight() / 2, 1, 1);
    }
};

TEST (BlurBackgroundComponent, BlursOneDotTheSameWayInEveryDirection)
{
    OneDot parent;
    parent.setSize (21, 21);
    BlurBackgroundComponent panel;
    parent.addChildComponent (panel);
    panel.show();

    //   . . 2 . .        the alpha 1 and 2 pixels from the dot, left against right and up against down:
    //   . . 1 . .        the blur reads an untouched copy, so nothing smears down or right.
    //   2 1 X 1 2
    //   . . 1 . .
    //   . . 2 . .
    const auto& blurred = panel.getBackgroundImage();
    // Reads the alpha at an offset from the dot at (10, 10).
    const auto alpha = [&blurred] (int dx, int dy) { return blurred.getPixelAt (10 + dx, 10 + dy).getAlpha(); };
    for (int distance : { 1, 2 })
    {
        EXPECT_GT (alpha (-distance, 0), 0) << distance;
        EXPECT_EQ (alpha (-distance, 0), alpha (distance, 0)) << "left and right at " << distance;
        EXPECT_EQ (alpha (0, -distance), alpha (0, distance)) << "up and down at " << distance;
        EXPECT_EQ (alpha (-distance, 0), alpha (0, -distance)) << "across and along at " << distance;
    }
    // The dot keeps more alpha than its neighbour one pixel away, so the blur has spread it out
    // rather than copied it.
    EXPECT_GT (alpha (0, 0), alpha (1, 0));
}

// Checks BackgroundBlur against an ImageConvolutionKernel built from BackgroundBlur::size and
// radius, applied to a fresh copy of the source. The blur must match that kernel run over
// unblurred input.
TEST (BlurBackgroundComponent, BlurMatchesTheFrameworksGaussianKernelReadingACopy)
{
    // A busy picture: stripes, a circle and translucent text.
    juce::Image picture (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff23183e));
        g.setColour (juce::Colour (0x80e0dfe4));
        for (int x = 0; x < 60; x += 7)
            g.fillRect (x, 0, 3, 40);
        g.setColour (juce::Colour (0xffd92343));
        g.fillEllipse (20.0f, 8.0f, 22.0f, 22.0f);
    }

    auto ours = picture.createCopy();
    // Source and target are the same image, yet the expected result matches the reference, which
    // reads a separate unblurred copy.
    BackgroundBlur().apply (ours, ours.getBounds());

    auto reference = picture.createCopy();
    juce::ImageConvolutionKernel kernel (BackgroundBlur::size);
    kernel.createGaussianBlur (BackgroundBlur::radius);
    // applyToImage takes the destination first and the source second, so each reference pixel is
    // computed from the untouched picture.
    kernel.applyToImage (reference, picture.createCopy(), reference.getBounds());

    // The largest difference in any channel over all 60x40 pixels, checked against a rounding
    // tolerance of 2.
    int worst = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const auto a = ours.getPixelAt (x, y);
            const auto b = reference.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
        }
    EXPECT_LE (worst, 2) << "channels may differ by float rounding only";
}

/** A panel that paints an opaque black box over its blurred background. */
class DarkPanel : public BlurBackgroundComponent
{
public:
    // The black fill covers the whole panel, so any snapshot that caught the panel itself would
    // show black where the white owner should be.
    void paint (juce::Graphics& g) override
    {
        fillBackground (g);
        g.fillAll (juce::Colours::black);
    }
};

TEST (BlurBackgroundComponent, AResizeWhileShownDoesNotBlurThePanelIntoItsOwnBackground)
{
    GrowingOwner owner;
    owner.setSize (100, 80);
    DarkPanel panel;
    owner.addChildComponent (panel);
    // The minimums are left untouched, so the 100x80 owner does not grow and the panel covers it.
    panel.show();
    ASSERT_TRUE (panel.isVisible());

    // The resize and the new bounds make the panel retake its background at 120 wide while it is
    // shown.
    owner.setSize (120, 90);
    panel.setBounds (owner.getLocalBounds());

    const auto& background = panel.getBackgroundImage();
    ASSERT_EQ (background.getWidth(), 120);
    // The centre pixel is white, so the retaken snapshot shows only the owner. The next checks
    // expect the panel to end visible at full alpha.
    EXPECT_EQ (background.getPixelAt (60, 45), juce::Colours::white) << "the owner is white; the panel is not in it";
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getAlpha(), 1.0f);
}

TEST (BlurBackgroundComponent, PaintsTheBlurredParentUnderTheVioletTint)
{
    test::Checkerboard parent;
    parent.setSize (60, 40);
    BlurBackgroundComponent panel;
    parent.addChildComponent (panel);
    panel.show();

    juce::Image shown (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (shown);
        // Paints only the panel's background, the blurred checkerboard under its tint, into a
        // separate image so the result can be measured.
        panel.fillBackground (g);
    }
    // White under a 0x66 violet tint, far from any grey square's edge: 0x66 of 0xff23183e over white.
    const auto expected = juce::Colours::white.overlaidWith (juce::Colour (0x6623183e));
    // test::isNear allows up to 3 per channel, to absorb blur and blending rounding.
    EXPECT_TRUE (test::isNear (shown.getPixelAt (15, 5), expected, 3)) << shown.getPixelAt (15, 5).toString();
}
} // namespace
} // namespace kolu::blur_background_component_test
