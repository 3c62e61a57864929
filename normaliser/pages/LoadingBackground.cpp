/*
 * Draws a bar-and-curve picture once, gives each instance a copy faded to 0.09 of its alpha, and
 * stretches that copy over a white fill.
 */
#include "LoadingBackground.h"

#include <cmath>

namespace kolu
{

juce::Image LoadingBackground::makePicture()
{
    juce::Image picture (juce::Image::ARGB, 329, 244, true);
    juce::Graphics g (picture);
    const juce::Colour violet (0xff59516e);
    const juce::Colour blue (0xff449eca);
    // Draws 23 bars, 14 px apart from x = 8; the last one starts at 316 and ends at 325, inside
    // the 329 px width. Each bar rises from y = 230 by a height set by two sines.
    for (int i = 0; i < 23; ++i)
    {
        const float x = 8.0f + static_cast<float> (i) * 14.0f;
        const float level =
            0.35f + 0.3f * std::sin (static_cast<float> (i) * 0.55f) + 0.15f * std::sin (static_cast<float> (i) * 1.7f);
        const float height = level * 200.0f;
        g.setGradientFill (juce::ColourGradient (blue, x, 230.0f - height, violet, x, 230.0f, false));
        g.fillRoundedRectangle (x, 230.0f - height, 9.0f, height, 2.0f);
    }
    juce::Path curve;
    curve.startNewSubPath (0.0f, 150.0f);
    for (int x = 0; x <= 329; x += 4)
        curve.lineTo (static_cast<float> (x), 150.0f - 60.0f * std::sin (static_cast<float> (x) * 0.019f));
    g.setColour (violet);
    g.strokePath (curve, juce::PathStrokeType (3.0f));
    return picture;
}

LoadingBackground::LoadingBackground()
{
    // The picture is a function-local static, so it is drawn once per process. Fading a copy
    // leaves the shared picture at full strength.
    static const juce::Image picture = makePicture();
    image = picture.createCopy();
    image.multiplyAllAlphas (0.3f);
    image.multiplyAllAlphas (0.3f);
}

LoadingBackground::~LoadingBackground() = default;

void LoadingBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    if (image.isValid() && !g.isClipEmpty())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void LoadingBackground::resized() {}

} // namespace kolu
