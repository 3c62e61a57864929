/*
 * Draws a status-coloured horizontal gradient, a translucent pattern scaled to the bar, and then a
 * white cover over the undone part. A 30 ms timer repaints the bar, so writes to progress show
 * without any call. resized keeps the pattern fitted by scaling the stored unscaled copy each
 * time.
 */
#include "display/ProgressBar.h"

#include "look/HousePalette.h"

#include "ViewsArtwork.h"

#include <cmath>

namespace dravin
{

namespace
{
constexpr int repaintIntervalMs = 30;
constexpr float patternHeightRatio = 1.4f;
// The cover is inset this much at top and bottom, so the gradient shows as a thin frame around the
// undone part.
constexpr int rim = 2;
const juce::Colour patternColour = juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x33));
} // namespace

ProgressBar::ProgressBar()
{
    unscaledPattern.loadPathFromData (ViewsArtwork::progress_pattern_path,
                                      static_cast<size_t> (ViewsArtwork::progress_pattern_pathSize));
    patternPath = unscaledPattern;
    startTimer (repaintIntervalMs);
}

ProgressBar::~ProgressBar() { stopTimer(); }

void ProgressBar::setStatus (Status newStatus)
{
    status = newStatus;
    repaint();
}

std::pair<juce::Colour, juce::Colour> ProgressBar::gradientOf (Status state)
{
    using namespace kolu;
    switch (state)
    {
        case warning:
            // Warning uses fixed colours, while error and ok run from the palette colour to the
            // same colour at double brightness.
            return { juce::Colour (0xfff5a344), juce::Colour (0xfffff200) };
        case error:
            return { HousePalette::red, HousePalette::red.withMultipliedBrightness (2.0f) };
        case processing:
            return { HousePalette::truePeakDark, HousePalette::truePeakBright };
        case ok:
        default:
            return { HousePalette::green, HousePalette::green.withMultipliedBrightness (2.0f) };
    }
}

void ProgressBar::timerCallback() { repaint(); }

void ProgressBar::resized()
{
    // A bar of no width or height has nothing to scale to; the next real size scales the original again.
    const auto bounds = unscaledPattern.getBounds();
    if (getWidth() <= 0 || getHeight() <= 0 || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    patternPath = unscaledPattern;
    // The pattern is moved to the origin and then stretched: pattern bounds of 50 × 10 on a 200 ×
    // 20 bar become 200 × 28, running past the bottom edge.
    patternPath.applyTransform (
        juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
            .scaled (static_cast<float> (getWidth()) / bounds.getWidth(),
                     patternHeightRatio * static_cast<float> (getHeight()) / bounds.getHeight()));
}

void ProgressBar::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    const auto [from, to] = gradientOf (status);
    g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, w, 0.0f, false));
    g.fillRect (getLocalBounds());

    g.setColour (patternColour);
    g.fillPath (patternPath);

    // With a width of 200 and progress 0.25, the cover starts at x 50 and is 150 wide.
    const float done = std::isnan (progress) ? 0.0f : juce::jlimit (0.0f, 1.0f, progress);
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (done * w, static_cast<float> (rim), (1.0f - done) * w,
                                        std::max (0.0f, h - 2.0f * rim)));
}

} // namespace dravin
