/*
 * Checks the help that explains the analyser's window part by part. The help window's text box
 * goes under an area near the top, or over it otherwise. The window draws the area sharp in a
 * white frame, with Next and Exit at the bottom right. The side help button is rendered at rest
 * and under the pointer. The editor's tour has an item count per layout and areas matching the
 * widgets. Exit and closing the window set the tour's index in different ways, the menu starts the
 * tour, and tearing down mid-slide is checked. The offline instance shows three help buttons.
 */
#include "EditorTestSupport.h"

#include "SideHelpButton.h"
#include "support/Interaction.h"
#include "support/MouseEvents.h"
#include "support/ViewRendering.h"

namespace kolu::help_walkthrough_test
{
namespace
{
using test::click;
using test::deliverPendingMessages;
using test::openEditor;

TEST (HelpWindowText, GoesUnderAnAreaNearTheTopElseOverItInABoxAtLeast100Wide)
{
    struct Case
    {
        const char* label;
        juce::Rectangle<int> area;
        juce::Rectangle<int> box; // in a 400 x 300 panel
    };
    // Over the area, the box runs from 0 to 10 above its top: top 31 gives 21, top 100 gives 90.
    // Under it, the box starts 5 below its bottom: 30 + 30 + 5 = 65. A narrow area gets a 100-wide
    // box centred on it: 190 + 10 = 200, so 150. The box is pushed back inside the 400 width: 375
    // gives 300, and 11 + 15 - 50 = -24 gives 0.
    const Case cases[] = {
        { "top 30: under it", { 150, 30, 100, 30 }, { 150, 65, 100, 240 } },
        { "top 31: over it", { 150, 31, 100, 30 }, { 150, 0, 100, 21 } },
        { "wide: as wide as the area", { 50, 100, 200, 40 }, { 50, 0, 200, 90 } },
        { "narrow: 100 wide, centred", { 190, 100, 20, 20 }, { 150, 0, 100, 90 } },
        { "narrow at the left edge", { 5, 100, 20, 20 }, { 0, 0, 100, 90 } },
        { "narrow at the right edge", { 375, 100, 20, 20 }, { 300, 0, 100, 90 } },
        { "odd width: whole-number halves", { 11, 100, 31, 20 }, { 0, 0, 100, 90 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HelpWindow::textBoxFor (c.area, 400, 300), c.box) << c.label;
}

/** A help window over a checkerboard, 400 x 300, showing one area with a long text. */
struct HelpOverCheckerboard
{
    // The scene is painted once, in the constructor, so every check reads the same picture.
    explicit HelpOverCheckerboard (juce::Rectangle<int> area)
    {
        board.setSize (400, 300);
        board.addChildComponent (window);
        window.show(); // as the tour opens it: already showing when it takes the first picture
        window.showInfo (area, "Explains this part of the window in a few words");
        // A cleared ARGB image of the board's size; painting the board also paints the window, its
        // child.
        image = juce::Image (juce::Image::ARGB, 400, 300, true);
        juce::Graphics g (image);
        board.paintEntireComponent (g, false);
    }

    /** Text pixels: white, where neither the frame nor the picture of the area is. */
    int whitePixelsIn (juce::Rectangle<int> region) const
    {
        // Counts pixels whose three channels are all above 200, so callers choose regions that
        // leave out the white frame and the white squares of the area.
        int count = 0;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                count += pixel.getRed() > 200 && pixel.getGreen() > 200 && pixel.getBlue() > 200 ? 1 : 0;
            }
        return count;
    }

    test::Checkerboard board;
    // Built with the board, which is declared before it and so already constructed.
    HelpWindow window{ board };
    juce::Image image;
};

TEST (HelpWindowPicture, DrawsTheAreaSharpInAWhiteFrameWithItsTextAboveOrBelow)
{
    // Top 30: the text goes under the area; at 31 over it. The buttons' row at the bottom is left out.
    //   +--------------+        text text
    //   |  area (sharp) |       +--------------+
    //   +--------------+        |  area (sharp) |
    //     text text             +--------------+
    for (const auto top : { 30, 31 })
    {
        const juce::Rectangle<int> area (150, top, 100, 30);
        HelpOverCheckerboard scene (area);
        // Both regions stop 6 pixels short of the area, just past its 5-pixel frame. The lower one
        // also ends 35 pixels above the bottom, to leave out the buttons' row. With top 30 it
        // starts at 66 and is 300 - 35 - 60 - 6 = 199 tall.
        const auto above = scene.whitePixelsIn ({ 0, 0, 400, area.getY() - 6 });
        const auto below = scene.whitePixelsIn ({ 0, area.getBottom() + 6, 400, 300 - 35 - area.getBottom() - 6 });
        if (top == 30)
        {
            EXPECT_GT (below, 50);
            EXPECT_EQ (above, 0);
        }
        else
        {
            EXPECT_GT (above, 50);
            EXPECT_EQ (below, 0);
        }

        // The frame, 5 pixels out, in white; inside, the checkerboard as it is, not blurred.
        EXPECT_EQ (test::argbAt (scene.image, 145, top + 15), 0xffffffffu) << top;
        // Top - 5 is the frame's top row, and 145 is its left column 5 pixels out from 150.
        EXPECT_EQ (test::argbAt (scene.image, 200, top - 5), 0xffffffffu) << top;
        for (int y = area.getY(); y < area.getBottom(); y += 7)
            for (int x = area.getX(); x < area.getRight(); x += 7)
            {
                // The checkerboard has 10-pixel squares, grey where (x / 10 + y / 10) is even. For
                // example, (150, 30) gives 15 + 3 = 18, so it is grey. The loop samples every 7th
                // pixel.
                const bool grey = ((x / 10) + (y / 10)) % 2 == 0;
                EXPECT_EQ (test::argbAt (scene.image, x, y), grey ? 0xff808080u : 0xffffffffu) << x << ", " << y;
            }
    }
}

TEST (HelpWindowPicture, TheTextOfANarrowAreaAtTheEdgeTakes100PixelsInsideTheWindow)
{
    // An area 20 wide at 375 gets a box clamped to 300..400. White left of 300 would mean the box
    // left the window; white between 300 and 369 shows the text runs wider than the area.
    const juce::Rectangle<int> area (375, 150, 20, 20);
    HelpOverCheckerboard scene (area);
    const juce::Rectangle<int> aboveArea (0, 0, 400, area.getY() - 6);
    EXPECT_EQ (scene.whitePixelsIn (aboveArea.withRight (300)), 0) << "nothing left of the 100-pixel box";
    EXPECT_GT (scene.whitePixelsIn (aboveArea.withLeft (300).withRight (area.getX() - 6)), 20)
        << "the text is wider than the area";
}

TEST (HelpWindowButtons, NextAndExitAtTheBottomRight)
{
    test::Checkerboard board;
    board.setSize (500, 400);
    HelpWindow window (board);
    board.addChildComponent (window);
    window.show();
    EXPECT_EQ (window.getBounds(), board.getLocalBounds());
    // In a 500 x 400 board, the 70 x 25 buttons sit 30 up from the bottom (370). Exit is 75 in
    // from the right (425), and Next another 75 left of it (350).
    EXPECT_EQ (window.nextButton.getBounds(), juce::Rectangle<int> (350, 370, 70, 25));
    EXPECT_EQ (window.exitButton.getBounds(), juce::Rectangle<int> (425, 370, 70, 25));
    EXPECT_EQ (window.nextButton.getButtonText(), "Next");
    EXPECT_EQ (window.exitButton.getButtonText(), "Exit");
}

TEST (SideHelpButtonPicture, AGreyCircleThatBrightensUnderThePointer)
{
    SideHelpButton button;
    EXPECT_EQ (button.getName(), "side help");
    button.setState (juce::Button::buttonNormal);
    const auto resting = test::renderComponent (button, 20, 20);
    button.setState (juce::Button::buttonOver);
    const auto over = test::renderComponent (button, 20, 20);
    // Inside the circle, away from the "?".
    EXPECT_TRUE (test::isNear (resting.getPixelAt (4, 10), juce::Colour (0xff5a5a5a)))
        << resting.getPixelAt (4, 10).toDisplayString (true);
    // The hover colour is the resting grey with its brightness multiplied by 1.5, read at a point
    // left of the "?".
    EXPECT_TRUE (test::isNear (over.getPixelAt (4, 10), juce::Colour (0xff5a5a5a).withMultipliedBrightness (1.5f)))
        << over.getPixelAt (4, 10).toDisplayString (true);
    EXPECT_EQ (resting.getPixelAt (0, 0).getAlpha(), 0) << "outside the circle";
    float brightest = 0.0f;
    // Scans the middle of the button, where the question mark is drawn.
    for (int y = 5; y < 15; ++y)
        for (int x = 7; x < 13; ++x)
            brightest = std::max (brightest, over.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.9f) << "the white question mark";
}

class AnalyserHelp : public ::testing::Test
{
protected:
    // Layout and size go into the processor before the editor opens, since the editor takes them
    // from there, as the width check in the tour test shows.
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> openAt (bool expanded, int width, int height)
    {
        processor.IsViewExpanded.store (expanded);
        processor.WindowWidth.store (width);
        processor.WindowHight.store (height);
        return openEditor (processor);
    }

    // The action message is delivered asynchronously, so pending messages are run before the tour
    // is looked at.
    static void askForHelp (KoluLoudnessSuiteAudioProcessorEditor& editor)
    {
        editor.sideMenu.sendActionMessage (SideMenu::helpCallback);
        deliverPendingMessages();
    }

    // True only while the help window shows exactly the given item's area and text; an index past
    // the end gives false.
    static bool shows (KoluLoudnessSuiteAudioProcessorEditor& editor, size_t item)
    {
        const auto& items = editor.helpWalkthrough.items;
        return editor.helpWindow.isVisible() && item < items.size() && editor.helpWindow.area == items[item].first &&
               editor.helpWindow.text == items[item].second;
    }

    test::FedProcessor fed;
    KoluLoudnessSuiteAudioProcessor& processor = fed.processor;
};

TEST_F (AnalyserHelp, TheTourCoversTheWindowAsItIsLaidOut)
{
    struct Case
    {
        const char* label;
        bool expanded;
        int width, height;
        size_t items;
    };
    // The narrow expanded display has three items fewer than the one with the history graph, as
    // many as the items 21 to 23 that the next test finds on the history view.
    const Case cases[] = {
        { "collapsed", false, 475, 165, 19 },
        { "expanded with the history graph", true, 1000, 650, 24 },
        { "expanded, the display too narrow for the graph", true, 260, 500, 21 },
    };
    for (const auto& c : cases)
    {
        auto editor = openAt (c.expanded, c.width, c.height);
        ASSERT_EQ (editor->getWidth(), c.width) << c.label;
        askForHelp (*editor);
        const auto& items = editor->helpWalkthrough.items;
        ASSERT_EQ (items.size(), c.items) << c.label;
        EXPECT_TRUE (shows (*editor, 0)) << c.label;
        // After item 0 is shown the index is 1: it points at the item the next Next shows.
        EXPECT_EQ (editor->helpWalkthrough.index, 1) << c.label;

        // Next through every item; past the last the window closes and the tour starts over.
        for (size_t i = 1; i < items.size(); ++i)
        {
            ASSERT_TRUE (click (editor->helpWindow.nextButton));
            EXPECT_TRUE (shows (*editor, i)) << c.label << ", item " << i + 1;
        }
        // Next past the last item closes the window and sets the index back to 0.
        ASSERT_TRUE (click (editor->helpWindow.nextButton));
        EXPECT_FALSE (editor->helpWindow.isVisible()) << c.label;
        EXPECT_EQ (editor->helpWalkthrough.index, 0) << c.label;

        askForHelp (*editor);
        EXPECT_TRUE (shows (*editor, 0)) << c.label << ": the next tour starts at the first item";
        editor.reset();
    }
}

TEST_F (AnalyserHelp, TheAreasAreTheWidgetsAsTheWindowShowsThem)
{
    auto editor = openAt (true, 1000, 650);
    askForHelp (*editor);
    const auto& items = editor->helpWalkthrough.items;
    ASSERT_EQ (items.size(), 24u);
    const auto W = 1000;

    EXPECT_EQ (items[0].first.getHeight(), 300);
    EXPECT_EQ (items[0].first.getWidth(), editor->sideMenu.getWidth());
    EXPECT_EQ (items[0].second, "Menu items available in the side menu, including loading and saving functionality");
    // The scale button is 20 x 20, 168 pixels in from the right edge, 10 down.
    EXPECT_EQ (items[1].first, juce::Rectangle<int> (W - 168, 10, 20, 20)) << "the scale button";
    EXPECT_EQ (items[1].second, "Change between Relative and Absolute Scale");
    EXPECT_EQ (items[7].first, juce::Rectangle<int> (W - 240, 40, 190, 20)) << "the preset selector";
    // The value buttons' column, from the true peak's top left to the RMS button's bottom right.
    EXPECT_EQ (items[13].first, editor->truePeakButton.getBounds().getUnion (editor->rmsButton.getBounds()));
    EXPECT_EQ (items[13].second,
               "Hover to highlight and click show/hide graph in history. Warnings and erros shown in top right.");
    EXPECT_EQ (items[18].second, "Switch between Live and Max Values");

    // The display's parts, offset by the display's place in the window (10, 40).
    auto& display = editor->visualization;
    EXPECT_EQ (items[19].first, display.meterScale.getBounds() + juce::Point<int> (10, 40));
    const auto bars = display.truePeakMeterLeft.getBounds() + juce::Point<int> (10, 40);
    // The bars' item takes the true-peak meter's left edge and height but a fixed 100-pixel width.
    EXPECT_EQ (items[20].first, bars.withWidth (100));
    const auto history = display.historyView.getBounds() + juce::Point<int> (10, 40);
    EXPECT_EQ (items[21].first, history);
    // The history view's top 50 pixels are one item, and the 50 under them the timeline.
    EXPECT_EQ (items[22].first, history.withHeight (50));
    EXPECT_EQ (items[23].first, juce::Rectangle<int> (history.getX(), history.getY() + 50, history.getWidth(), 50));
    EXPECT_EQ (items[23].second, "Timeline: Shows time as well as warnings and errors");
}

TEST_F (AnalyserHelp, ExitStartsOverAndAWindowClosedOtherwiseGoesOnWhereItStopped)
{
    auto editor = openAt (false, 475, 165);
    askForHelp (*editor);
    ASSERT_TRUE (click (editor->helpWindow.nextButton));
    ASSERT_TRUE (click (editor->helpWindow.nextButton));
    EXPECT_TRUE (shows (*editor, 2));

    ASSERT_TRUE (click (editor->helpWindow.exitButton));
    EXPECT_FALSE (editor->helpWindow.isVisible());
    EXPECT_EQ (editor->helpWalkthrough.index, 0);
    askForHelp (*editor);
    EXPECT_TRUE (shows (*editor, 0));

    ASSERT_TRUE (click (editor->helpWindow.nextButton));
    // After one Next, item 1 shows and the index is 2. Closing the window keeps 2, unlike Exit, so
    // the next tour shows item 2.
    editor->helpWindow.close();
    askForHelp (*editor);
    EXPECT_TRUE (shows (*editor, 2)) << "goes on after the last item shown";
}

TEST_F (AnalyserHelp, ShowHelpInTheMenuClosesTheMenuAndStartsTheTour)
{
    auto editor = openAt (true, 800, 600);
    auto& panel = editor->sidePanel;
    // Both handlers are called by hand: the component's own, then the panel's, which in the editor
    // listens to every release.
    const auto release = [&panel] (juce::Component& component)
    {
        // The component's own handlers, then the panel's as a listener to every release.
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto event = test::mouseEventAt (component, centre, centre);
        component.mouseDown (event);
        component.mouseUp (event);
        panel.mouseUp (event);
    };
    release (editor->menuButton);
    ASSERT_TRUE (panel.isPanelShowing());
    release (editor->sideMenu.helpButton);
    deliverPendingMessages();
    EXPECT_FALSE (panel.isPanelShowing());
    EXPECT_TRUE (shows (*editor, 0));
    EXPECT_EQ (editor->helpWalkthrough.items.size(), 24u);
    EXPECT_TRUE (editor->helpWindow.snapshot.isValid());
}

TEST_F (AnalyserHelp, AWindowClosedWhileItsMenuSlidesOrItsTourShowsLeavesNothingBehind)
{
    for (const bool withTour : { false, true })
    {
        auto editor = openAt (true, 800, 600);
        // Clicking the menu button starts the panel's slide; the editor is then deleted mid-slide,
        // or mid-tour when withTour is set.
        editor->buttonClicked (&editor->menuButton);
        if (withTour)
            editor->showHelp();
        editor.reset();
        test::pumpMessages (400); // the slide's last steps run without the window
    }
}

TEST (AnalyserHelpButtons, OnlyAnOfflineInstanceShowsItsThreeHelpButtonsAlongTheBottom)
{
    for (const bool audioSuite : { false, true })
    {
        test::FedProcessor fed;
        auto& processor = fed.processor;
        processor.isAudioSuite = audioSuite;
        // A window that is not offline opens collapsed at 475 wide; the offline one takes the
        // stored 600.
        processor.IsViewExpanded.store (false); // an offline instance takes its stored size all the same
        processor.WindowWidth.store (600);
        processor.WindowHight.store (480);
        auto editor = openEditor (processor);
        ASSERT_EQ (editor->getWidth(), audioSuite ? 600 : 475);
        struct Case
        {
            SideHelpButton& button;
            juce::Rectangle<int> bounds;
            const char* tooltipStart;
        };
        // Every button is 20 x 10 in the bottom 10 pixels, placed from the right edge of 600: 370,
        // 550 and 500.
        const Case cases[] = {
            { editor->analyseHelpButton, { 600 - 230, 480 - 10, 20, 10 }, "Analyse the selection.\nYou can use" },
            { editor->renderHelpButton, { 600 - 50, 480 - 10, 20, 10 }, "Rendering the selection.\nRendering will" },
            { editor->offsetHelpButton, { 600 - 100, 480 - 10, 20, 10 }, "Set this value to 0.0 for sample" },
        };
        for (const auto& c : cases)
        {
            // The tooltips are set in both kinds of instance, but the buttons are shown only
            // offline.
            EXPECT_EQ (c.button.isVisible(), audioSuite) << c.tooltipStart;
            EXPECT_TRUE (c.button.getTooltip().startsWith (c.tooltipStart));
            if (audioSuite)
            {
                EXPECT_EQ (c.button.getBounds(), c.bounds) << c.tooltipStart;
            }
        }
    }
}

} // namespace
} // namespace kolu::help_walkthrough_test
