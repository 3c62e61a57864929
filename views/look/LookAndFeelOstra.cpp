/*
 * Implements the house look. The constructor installs a colour scheme, then per-component colours,
 * and takes the regular Open Sans typeface once. Button backgrounds and captions, combo boxes and
 * vertical sliders are drawn here instead of by the V4 base, and drawLinearSlider sends every
 * other slider style back to the base. The combo box's hover highlight comes from the pointer
 * position read through the virtual getMouseScreenPosition, not from the box's own state.
 */
#include "look/LookAndFeelOstra.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

namespace kolu
{
namespace
{
// The button body's alpha is replaced outright when the button is pressed or hovered. It is scaled
// down only in the resting state.
const juce::Colour buttonBody{ 0x19808080 };
constexpr juce::uint8 pressedAlpha = 0x66;
constexpr juce::uint8 buttonHoverAlpha = 0x4c;
const juce::Colour comboHover{ 0x4c59516e };

juce::LookAndFeel_V4::ColourScheme houseColourScheme()
{
    return { 0xff2f2f3a,   // window background
             0xff191926,   // widget background
             0xffd0d0d0,   // menu background
             0xff66667c,   // outline
             0xc8ffffff,   // default text
             0xffd8d8d8,   // default fill
             0xffffffff,   // highlighted text
             0xff606073,   // highlighted fill
             0xff000000 }; // menu text
}
} // namespace

LookAndFeelOstra::LookAndFeelOstra() : typeface (Fonts::OpenSans.getTypeface())
{
    // The scheme goes in first, so the setColour calls after it override its defaults for those
    // components.
    setColourScheme (houseColourScheme());

    // Menus sit on a violet whose brightness is multiplied by 1.2, so they stand out from a page
    // drawn in the plain violet.
    setColour (juce::PopupMenu::backgroundColourId, HousePalette::violet.withMultipliedBrightness (1.2f));
    setColour (juce::PopupMenu::textColourId, HousePalette::secondaryText);
    // Transparent backgrounds for text editors, the filename box, trees and lists let whatever is
    // painted behind them show through.
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, HousePalette::mainText);
    setColour (juce::TextEditor::outlineColourId, HousePalette::frame);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, HousePalette::frame);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, HousePalette::mainText);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, HousePalette::mainText);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, HousePalette::mainText);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, HousePalette::secondaryText);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, HousePalette::mainText);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, HousePalette::violet);
    setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::SidePanel::titleTextColour, HousePalette::frame);
    setColour (juce::SidePanel::backgroundColour, HousePalette::violet);
    setColour (juce::SidePanel::shadowBaseColour, HousePalette::darkViolet);
    // All three states of the dismiss button, so that a pressed one does not fall back to the framework's colour.
    setColour (juce::SidePanel::dismissButtonNormalColour, HousePalette::frame);
    setColour (juce::SidePanel::dismissButtonOverColour, HousePalette::frame);
    setColour (juce::SidePanel::dismissButtonDownColour, HousePalette::frame);
}

LookAndFeelOstra::~LookAndFeelOstra() = default;

// Returns the pointer taken once in the constructor, so no lookup happens per font.
juce::Typeface::Ptr LookAndFeelOstra::getTypefaceForFont (const juce::Font&) { return typeface; }

void LookAndFeelOstra::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool isMouseOverButton, bool isButtonDown)
{
    // Pressed is checked before hover, so a button held down shows the pressed alpha even while
    // the pointer is over it. Only the resting state is halved for a disabled button.
    auto body = buttonBody;
    if (isButtonDown)
        body = body.withAlpha (pressedAlpha);
    else if (isMouseOverButton)
        body = body.withAlpha (buttonHoverAlpha);
    else
        body = body.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    const auto bounds = button.getLocalBounds().toFloat();
    // Connected buttons fill and stroke a path, and the 1-pixel stroke is centred on the bounds'
    // edge. Separate buttons use fillRect and drawRect, and drawRect keeps its line inside the
    // bounds.
    if (button.isConnectedOnLeft() || button.isConnectedOnRight())
    {
        juce::Path outline;
        outline.addRectangle (bounds);
        g.setColour (body);
        g.fillPath (outline);
        g.setColour (HousePalette::frame);
        g.strokePath (outline, juce::PathStrokeType (1.0f));
        return;
    }

    g.setColour (body);
    g.fillRect (bounds);
    g.setColour (HousePalette::frame);
    g.drawRect (bounds, 1.0f);
}

void LookAndFeelOstra::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto& text = button.getButtonText();
    // The step buttons of the number boxes carry a single sign, which reads too small at caption size.
    g.setFont (text == "-" || text == "+" ? font.withHeight (30.0f) : font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The indents use the height of the font as it is, even for the enlarged signs. Example: a
    // button 30 high and 80 wide with a 14-pixel font. yIndent = min(4, 9) = 4, cornerSize 15,
    // fontMeasure 8, and each side indent = min(8, 2 + 7) = 8, so the text is 64 wide.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontMeasure = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to a neighbour uses a quarter of the corner size instead of half, which brings
    // the text closer to the shared edge.
    const int leftIndent = juce::jmin (fontMeasure, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontMeasure, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button too narrow for both indents draws no text, so drawFittedText never gets a negative
    // width. Otherwise the caption may wrap onto at most 2 lines.
    if (textWidth > 0)
        g.drawFittedText (text, leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void LookAndFeelOstra::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // The pointer is read from the screen and mapped into the box's coordinates at each repaint.
    // The strict comparisons leave the frame's own edge pixels out of the hover area.
    const auto pointer = box.getLocalPoint (nullptr, getMouseScreenPosition());
    if (pointer.x > 0 && pointer.x < width && pointer.y > 0 && pointer.y < height)
    {
        g.setColour (comboHover);
        g.fillRect (0, 0, width, height);
    }

    g.setColour (HousePalette::frame);
    g.drawRect (0, 0, width, height, 1);

    // A box wider than 60 pixels gets a 20-pixel zone ending 10 pixels before its right edge.
    // Example: width 200 gives a zone from 170 to 190, and a chevron from (173, c−2) through (180,
    // c+3) to (187, c−2), where c is the zone's vertical centre.
    const auto arrowZone = width > 60 ? juce::Rectangle<int> (width - 30, 0, 20, height) : juce::Rectangle<int>();
    const auto centreY = static_cast<float> (arrowZone.getY() + arrowZone.getHeight() / 2);
    const auto centreX = static_cast<float> (arrowZone.getX()) + static_cast<float> (arrowZone.getWidth()) / 2.0f;

    juce::Path arrow;
    arrow.startNewSubPath (static_cast<float> (arrowZone.getX()) + 3.0f, centreY - 2.0f);
    arrow.lineTo (centreX, centreY + 3.0f);
    arrow.lineTo (static_cast<float> (arrowZone.getRight()) - 3.0f, centreY - 2.0f);
    // The chevron is stroked in the frame colour that is still set from the outline.
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::Font LookAndFeelOstra::getComboBoxFont (juce::ComboBox&) { return Fonts::OpenSans.withHeight (12.0f); }

void LookAndFeelOstra::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    if (style == juce::Slider::LinearVertical || style == juce::Slider::TwoValueVertical)
        drawVerticalSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

// The track sits at 40% of the width. It is first stroked over the whole height in the background
// colour, then over the value part in the track colour. A one-value slider fills from the bottom
// up to sliderPos, and a two-value slider fills between minSliderPos and maxSliderPos.
void LookAndFeelOstra::drawVerticalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    constexpr float trackWidth = 15.0f;
    constexpr float pointerDiameter = 10.0f;
    const bool twoValues = style == juce::Slider::TwoValueVertical;

    const auto top = static_cast<float> (y);
    const auto bottom = static_cast<float> (y + height);
    const auto lowEnd = twoValues ? minSliderPos : bottom;
    const auto highEnd = twoValues ? maxSliderPos : sliderPos;
    const auto trackX = static_cast<float> (x) + 0.4f * static_cast<float> (width);
    // Square caps extend the 15-pixel stroke by 7.5 pixels past each end. The 16-pixel-wide frame
    // drawn from top − 7.5 with height + 15 encloses exactly that, in the track colour.
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::square);

    juce::Path background;
    background.startNewSubPath (trackX, bottom);
    background.lineTo (trackX, top);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.drawRect (static_cast<int> (trackX - 7.5f), static_cast<int> (top - 7.5f), 16,
                static_cast<int> (static_cast<float> (height) + 15.0f), 1);

    juce::Path valueTrack;
    valueTrack.startNewSubPath (trackX, lowEnd);
    valueTrack.lineTo (trackX, highEnd);
    g.strokePath (valueTrack, stroke);

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto pointerX = static_cast<float> (x);
    if (twoValues)
    {
        // The low pointer is truncated to whole pixels and held at least 5 pixels above the
        // bottom.
        const auto lowY = juce::jmin (static_cast<float> (static_cast<int> (minSliderPos)), bottom - 5.0f);
        drawPointer (g, pointerX, lowY, pointerDiameter, thumb, 1);
    }
    // Kept two pixels below the top, so that the pointer at the top of the range is never cut off.
    const auto highOffset = juce::jmin (0.4f * static_cast<float> (width), 15.0f);
    const auto highY = juce::jmax (2.0f, static_cast<float> (static_cast<int> (highEnd - highOffset)));
    drawPointer (g, pointerX, highY, pointerDiameter, thumb, 1);
}

void LookAndFeelOstra::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) {}

// The default reads the desktop's live pointer position. drawComboBox reads the pointer only
// through this hook.
juce::Point<int> LookAndFeelOstra::getMouseScreenPosition() const { return juce::Desktop::getMousePosition(); }

} // namespace kolu
