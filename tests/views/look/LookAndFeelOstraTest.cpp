/*
 * Tests LookAndFeelOstra by reading its colour table and by drawing into offscreen Canvas images
 * and checking pixels. The drawing tests cover button bodies and frames, caption size and
 * transparency, the combo box arrow and hover highlight, vertical slider pointers, the other
 * slider styles matching LookAndFeel_V4 pixel for pixel, and the empty tab area. Most cases build
 * a fresh look, component and canvas, so nothing drawn or set carries over from one case to the
 * next. LookWithPointer is used where the drawing depends on where the pointer is, and its pointer
 * field is set directly.
 */
#include "look/LookAndFeelOstra.h"
#include "look/Fonts.h"
#include "support/LookWithPointer.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <optional>

namespace kolu::look_and_feel_ostra_test
{
namespace
{
using test::argbAt;
using test::Canvas;

using test::LookWithPointer;

TEST (LookAndFeelOstra, SetsTheHouseColours)
{
    // findColour is called on a const look, so the colours must already be set once construction
    // finishes.
    const LookAndFeelOstra look;
    struct Case
    {
        int id;
        juce::uint32 argb;
        const char* label;
    };
    const Case cases[] = {
        { juce::PopupMenu::backgroundColourId, 0xff2a1d4a, "popup background: violet, 1.2 times brighter" },
        { juce::PopupMenu::textColourId, 0xffa8a8a8, "popup text" },
        { juce::TextEditor::backgroundColourId, 0x00000000, "text editor background" },
        { juce::TextEditor::textColourId, 0xffe0dfe4, "text editor text" },
        { juce::TextEditor::outlineColourId, 0xff59516e, "text editor outline" },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 0xff59516e, "path box background" },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, 0xffe0dfe4, "path box text" },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0x00000000, "file name box background" },
        { juce::FileBrowserComponent::filenameBoxTextColourId, 0xffe0dfe4, "file name box text" },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, 0xffe0dfe4, "path box arrow" },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xffa8a8a8, "file list text" },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, 0xffe0dfe4, "file list highlighted text" },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff23183e, "file list highlight" },
        { juce::TreeView::backgroundColourId, 0x00000000, "tree background" },
        { juce::ListBox::backgroundColourId, 0x00000000, "list background" },
        { juce::SidePanel::titleTextColour, 0xff59516e, "side panel title" },
        { juce::SidePanel::backgroundColour, 0xff23183e, "side panel background" },
        { juce::SidePanel::shadowBaseColour, 0xff1f152e, "side panel shadow" },
        { juce::SidePanel::dismissButtonNormalColour, 0xff59516e, "dismiss button" },
        { juce::SidePanel::dismissButtonOverColour, 0xff59516e, "dismiss button under the pointer" },
        { juce::SidePanel::dismissButtonDownColour, 0xff59516e, "dismiss button pressed" },
        // From the colour scheme, through the framework's mapping of its slots.
        { juce::TextButton::textColourOffId, 0xc8ffffff, "button caption off" },
        { juce::TextButton::textColourOnId, 0xffffffff, "button caption on" },
        { juce::Label::textColourId, 0xc8ffffff, "label text" },
        { juce::Slider::backgroundColourId, 0xff191926, "slider background" },
        { juce::Slider::thumbColourId, 0xffd8d8d8, "slider thumb" },
        { juce::Slider::trackColourId, 0xff606073, "slider track" },
        { juce::ResizableWindow::backgroundColourId, 0xff2f2f3a, "window background" },
    };
    // Whole ARGB values are compared, so alpha counts too; the 0x00000000 entries require full
    // transparency, not just a dark colour.
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.argb) << c.label;
}

TEST (LookAndFeelOstra, GivesEveryFontTheEmbeddedOpenSans)
{
    LookAndFeelOstra look;
    // A bold Arial request still gets the regular Open Sans typeface, so the requested family and
    // style are ignored.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font ("Arial", 12.0f, juce::Font::bold)), Fonts::OpenSans.getTypeface());
    EXPECT_EQ (look.getTypefaceForFont (juce::Font()), Fonts::OpenSans.getTypeface());

    juce::ComboBox box;
    const auto comboFont = look.getComboBoxFont (box);
    // The combo box font is 12 pixels high even for a box with no bounds.
    EXPECT_FLOAT_EQ (comboFont.getHeight(), 12.0f);
    EXPECT_EQ (comboFont.getTypefacePtr(), Fonts::OpenSans.getTypeface());
}

TEST (LookAndFeelOstra, ButtonBodyAlphaFollowsItsState)
{
    struct Case
    {
        bool buttonEnabled, parentEnabled, over, down;
        juce::uint8 alpha;
        const char* label;
    };
    // Half of 0x19 is 12.5; the framework rounds that tie down.
    const Case cases[] = {
        { true, true, false, false, 0x19, "normal" },
        { true, true, true, false, 0x4c, "under the pointer" },
        { true, true, true, true, 0x66, "pressed" },
        { true, true, false, true, 0x66, "pressed, pointer gone" },
        { false, true, false, false, 12, "disabled" },
        { true, false, false, false, 12, "inside a disabled parent" },
        { false, true, true, false, 0x4c, "disabled, under the pointer" },
        { false, false, true, true, 0x66, "disabled, pressed" },
    };
    for (const auto& c : cases)
    {
        LookAndFeelOstra look;
        juce::Component parent;
        juce::TextButton button ("x");
        // The button sits in a parent, so disabling the parent reaches it through the component
        // tree.
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 40, 20);
        button.setEnabled (c.buttonEnabled);
        parent.setEnabled (c.parentEnabled);

        Canvas canvas (40, 20);
        // Red is passed as the background colour, yet the checks below expect the grey body and
        // the violet frame.
        look.drawButtonBackground (canvas.g, button, juce::Colours::red, c.over, c.down);

        /*  +--------------------------------------+   frame 0xff59516e, one pixel inside the bounds
            |           grey 0x808080 at alpha     |
            +--------------------------------------+  */
        EXPECT_EQ (canvas.image.getPixelAt (20, 10).getAlpha(), c.alpha) << c.label;
        // Two corners and the right edge all hold the opaque frame colour, so the frame covers the
        // outermost pixels.
        EXPECT_EQ (argbAt (canvas.image, 0, 0), 0xff59516eu) << c.label;
        EXPECT_EQ (argbAt (canvas.image, 39, 19), 0xff59516eu) << c.label;
        EXPECT_EQ (argbAt (canvas.image, 39, 10), 0xff59516eu) << c.label;
    }
}

TEST (LookAndFeelOstra, ConnectedButtonsHaveTheSameBody)
{
    LookAndFeelOstra look;
    juce::TextButton button ("x");
    button.setBounds (0, 0, 40, 20);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);

    Canvas canvas (40, 20);
    look.drawButtonBackground (canvas.g, button, juce::Colours::red, false, false);
    // A left connected edge leaves the body alpha at its normal 0x19.
    EXPECT_EQ (canvas.image.getPixelAt (20, 10).getAlpha(), 0x19);
    // The top row is still more opaque than the body, because a connected edge does not drop the
    // frame.
    EXPECT_GT (canvas.image.getPixelAt (20, 0).getAlpha(), 0x19) << "the frame runs along the edge";
}

// The caption as the button draws it, and as it should look drawn at the given height.
juce::Image drawCaption (LookAndFeelOstra& look, juce::TextButton& button)
{
    Canvas canvas (button.getWidth(), button.getHeight());
    look.drawButtonText (canvas.g, button, false, false);
    return canvas.image;
}

juce::Image expectedCaption (LookAndFeelOstra& look, juce::TextButton& button, std::optional<float> height)
{
    // The caption font comes from the look for this button's height and is then drawn with the
    // look's own indents and colour.
    const auto font = look.getTextButtonFont (button, button.getHeight());
    Canvas canvas (button.getWidth(), button.getHeight());
    // Without a height the caption is drawn at the look's font size; with one, the same face is
    // drawn at that height.
    canvas.g.setFont (height ? font.withHeight (*height) : font);
    canvas.g.setColour (juce::Colour (0xc8ffffff));
    // Indents as the framework lays captions out, measured with the caption font (12 pixels for a 20-pixel
    // button): 7 at each side, 4 at top and bottom.
    canvas.g.drawFittedText (button.getButtonText(), 7, 4, button.getWidth() - 14, button.getHeight() - 8,
                             juce::Justification::centred, 2);
    return canvas.image;
}

TEST (LookAndFeelOstra, SingleSignCaptionsAreDrawnThirtyPixelsHigh)
{
    struct Case
    {
        const char* caption;
        std::optional<float> height;
    };
    // A lone minus or plus is drawn 30 pixels high; two signs, or a sign plus a space, keep the
    // normal caption font.
    const Case cases[] = { { "-", 30.0f }, { "+", 30.0f }, { "--", std::nullopt }, { "+ ", std::nullopt } };
    for (const auto& c : cases)
    {
        LookAndFeelOstra look;
        juce::TextButton button (c.caption);
        button.setBounds (0, 0, 60, 20);

        const auto drawn = drawCaption (look, button);
        EXPECT_EQ (test::countDifferentPixels (drawn, expectedCaption (look, button, c.height)), 0) << c.caption;
        // The two sizes must look different, or the comparison above proves nothing.
        const auto otherHeight = c.height ? std::optional<float>() : std::optional<float> (30.0f);
        EXPECT_GT (test::countDifferentPixels (drawn, expectedCaption (look, button, otherHeight)), 0) << c.caption;
    }
}

TEST (LookAndFeelOstra, DisabledCaptionsAreHalfTransparent)
{
    LookAndFeelOstra look;
    juce::TextButton button ("Export");
    button.setBounds (0, 0, 80, 20);
    const auto enabled = drawCaption (look, button);
    button.setEnabled (false);
    const auto disabled = drawCaption (look, button);

    // The maximum alpha over all pixels is taken, because antialiased glyph edges are fainter than
    // the solid strokes.
    int maxEnabled = 0, maxDisabled = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
        {
            maxEnabled = std::max (maxEnabled, static_cast<int> (enabled.getPixelAt (x, y).getAlpha()));
            maxDisabled = std::max (maxDisabled, static_cast<int> (disabled.getPixelAt (x, y).getAlpha()));
        }
    EXPECT_EQ (maxEnabled, 0xc8);
    // 0x64 is half of the enabled caption's 0xc8 alpha.
    EXPECT_EQ (maxDisabled, 0x64);
}

TEST (LookAndFeelOstra, ComboBoxArrowOnlyInBoxesWiderThanSixtyPixels)
{
    /*  width 61:  |.............................  \/  ..........|   arrow centred 20 px left of the right edge
        width 60:  |\/...........................................|   only a mark at the top-left corner  */
    struct Case
    {
        int width;
        bool arrowAtRight;
    };
    // 60 pixels is the last width without the arrow at the right, and 61 the first with it.
    for (const auto& c : { Case{ 60, false }, Case{ 61, true } })
    {
        LookWithPointer look;
        juce::ComboBox box;
        box.setBounds (0, 0, c.width, 20);
        Canvas canvas (c.width, 20);
        // Drawn unpressed, with a zero button rectangle, into a canvas the size of the box.
        look.drawComboBox (canvas.g, c.width, 20, false, 0, 0, 0, 0, box);

        // The arrow's tip lies at (width - 20, 13); its arms run up to y = 8.
        const auto tip = canvas.image.getPixelAt (c.width - 20, 13);
        // An alpha above 0x80 tells the solid arrow tip apart from bare background or faint
        // antialiasing.
        EXPECT_EQ (tip.getAlpha() > 0x80, c.arrowAtRight) << c.width;
        EXPECT_EQ (argbAt (canvas.image, 30, 0), 0xff59516eu) << "frame, width " << c.width;
        // The frame must be present at both widths, at the top row and at the right edge.
        EXPECT_EQ (argbAt (canvas.image, c.width - 1, 10), 0xff59516eu) << "frame, width " << c.width;
        if (!c.arrowAtRight)
        {
            EXPECT_GT (canvas.image.getPixelAt (1, 1).getAlpha(), 0) << "the shrunken arrow at the corner";
        }
    }
}

TEST (LookAndFeelOstra, ComboBoxHighlightsOnlyWhileThePointerIsStrictlyInside)
{
    struct Case
    {
        juce::Point<int> pointer;
        bool highlighted;
        const char* label;
    };
    // The box is 100 by 20, so x 0, x 100 and y 20 lie on its edges; only points strictly inside
    // highlight it, and (1, 1) is the nearest one.
    const Case cases[] = {
        { { 30, 10 }, true, "inside" },
        { { 1, 1 }, true, "just inside the corner" },
        { { 0, 10 }, false, "on the left edge" },
        { { 100, 10 }, false, "on the right edge" },
        { { 30, 20 }, false, "on the bottom edge" },
        { { 130, 10 }, false, "outside" },
    };
    for (const auto& c : cases)
    {
        LookWithPointer look;
        look.pointer = c.pointer;
        juce::ComboBox box;
        box.setBounds (0, 0, 100, 20);
        Canvas canvas (100, 20);
        look.drawComboBox (canvas.g, 100, 20, false, 0, 0, 0, 0, box);
        const auto pixel = canvas.image.getPixelAt (30, 5);
        // A highlighted box shows the frame colour at alpha 0x4c at (30, 5); an unhighlighted one
        // leaves that pixel fully transparent.
        if (c.highlighted)
            EXPECT_TRUE (test::isNear (pixel, juce::Colour (0x4c59516e))) << c.label << ": " << pixel.toString();
        else
            EXPECT_EQ (pixel.getARGB(), 0u) << c.label;
    }
}

// The top-most row holding the pointer's colour in the pointer's column.
int topOfPointer (const juce::Image& image, int x)
{
    // Scans rows from the top across 10 columns starting at x and returns the first fairly opaque
    // pure red pixel, the thumb colour that drawVerticalSlider sets.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int px = x; px < x + 10; ++px)
            if (image.getPixelAt (px, y).getAlpha() > 0x80 && image.getPixelAt (px, y).getRed() == 0xff &&
                image.getPixelAt (px, y).getGreen() == 0)
                return y;
    // -1 means no pointer pixel was found anywhere in the image.
    return -1;
}

juce::Image drawVerticalSlider (float sliderPos, float minPos, float maxPos, juce::Slider::SliderStyle style)
{
    LookAndFeelOstra look;
    juce::Slider slider (style, juce::Slider::NoTextBox);
    // Red thumb so that topOfPointer can find the pointer by colour.
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    Canvas canvas (40, 140);
    // The track box is x 5, y 10, 30 wide and 120 high, so the values run from y 130 at the bottom
    // to y 10 at the top.
    look.drawLinearSlider (canvas.g, 5, 10, 30, 120, sliderPos, minPos, maxPos, style, slider);
    return canvas.image;
}

TEST (LookAndFeelOstra, VerticalSliderPointerStaysBelowTheTop)
{
    // Track from y = 10 to y = 130; the pointer sits min (0.4 * 30, 15) = 12 pixels above the value.
    struct Case
    {
        float position;
        int pointerTop;
        const char* label;
    };
    // Pointer top is position minus 12: 130 gives 118 and 70 gives 58. Position 10 would give -2
    // and position 12.5 would give 0.5; both are raised to 2.
    const Case cases[] = {
        { 130.0f, 118, "lowest value" },
        { 70.0f, 58, "middle" },
        { 10.0f, 2, "highest value: clamped to y = 2" },
        { 12.5f, 2, "just below the top" },
    };
    for (const auto& c : cases)
    {
        const auto image = drawVerticalSlider (c.position, 0.0f, 0.0f, juce::Slider::LinearVertical);
        EXPECT_EQ (topOfPointer (image, 5), c.pointerTop) << c.label;
    }
}

TEST (LookAndFeelOstra, TwoValueSliderDrawsBothPointers)
{
    // A two-value slider with minimum 100 and maximum 40: the high pointer's top lies at 40 - 12 =
    // 28.
    const auto image = drawVerticalSlider (0.0f, 100.0f, 40.0f, juce::Slider::TwoValueVertical);
    EXPECT_EQ (topOfPointer (image, 5), 28) << "high pointer 12 pixels above the maximum";
    int lowPointerRows = 0;
    // Counts red, fairly opaque rows in column 9 between y 100 and 109 to find the low pointer
    // near the minimum.
    for (int y = 100; y < 110; ++y)
        if (image.getPixelAt (9, y).getRed() == 0xff && image.getPixelAt (9, y).getAlpha() > 0x80)
            ++lowPointerRows;
    EXPECT_GT (lowPointerRows, 0) << "low pointer at the minimum";
}

TEST (LookAndFeelOstra, OtherSliderStylesAreTheFrameworks)
{
    for (const auto style :
         { juce::Slider::LinearHorizontal, juce::Slider::LinearBar, juce::Slider::TwoValueHorizontal })
    {
        LookAndFeelOstra house;
        // LookAndFeel_V4 with the midnight scheme draws the reference images.
        juce::LookAndFeel_V4 framework (juce::LookAndFeel_V4::getMidnightColourScheme());
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setBounds (0, 0, 120, 30);

        Canvas ours (120, 30), theirs (120, 30);
        house.drawLinearSlider (ours.g, 0, 0, 120, 30, 60.0f, 30.0f, 90.0f, style, slider);
        framework.drawLinearSlider (theirs.g, 0, 0, 120, 30, 60.0f, 30.0f, 90.0f, style, slider);
        // Horizontal and bar styles must match the framework's drawing exactly, with not a single
        // pixel different.
        EXPECT_EQ (test::countDifferentPixels (ours.image, theirs.image), 0) << style;
    }
}

TEST (LookAndFeelOstra, DrawsNothingBehindTheFrontTab)
{
    LookAndFeelOstra look;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    Canvas canvas (100, 30);
    look.drawTabAreaBehindFrontButton (bar, canvas.g, 100, 30);
    EXPECT_TRUE (canvas.image.isValid());
    // Samples every 7th column and every 3rd row; each must stay fully transparent. ASSERT stops
    // the test at the first drawn pixel.
    for (int x = 0; x < 100; x += 7)
        for (int y = 0; y < 30; y += 3)
            ASSERT_EQ (argbAt (canvas.image, x, y), 0u);
}
} // namespace
} // namespace kolu::look_and_feel_ostra_test
