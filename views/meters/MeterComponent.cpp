#include "meters/MeterComponent.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kolu
{
namespace
{
constexpr float step = 0.01f;           // the bar's fall and the marker's fade per refresh
constexpr float risenPeakFade = 0.99f;  // a fresh marker's fade
constexpr float clearedPeakFade = 0.1f; // at or below this the marker is cleared
constexpr float visiblePeakFade = 0.3f; // a marker is drawn above this fade
constexpr float boundMarkerHeight = 4.0f;
constexpr float plainMarkerHeight = 1.5f;
} // namespace

MeterComponent::MeterComponent (std::shared_ptr<ScalingValueConverter> converterToUse, VerticalScale& scaleToUse,
                                ColourPallete low, ColourPallete high, ColourPallete spare, std::uint8_t alphaToUse)
    : lowColour (low.withAlpha (alphaToUse)), highColour (high.withAlpha (alphaToUse)),
      spareColour (spare.withAlpha (alphaToUse)), converter (std::move (converterToUse)), scale (scaleToUse),
      alpha (alphaToUse)
{
    setOpaque (true);
}

MeterComponent::~MeterComponent() = default;

float MeterComponent::fractionOf (float levelDb) const noexcept
{
    return converter != nullptr ? converter->GetFloatFromLufs (levelDb) : 0.0f;
}

void MeterComponent::setLoudnessValue (float levelDb)
{
    const auto newLevel = fractionOf (levelDb);

    if (newLevel > level)
    {
        peakLevel = newLevel;
        peakFade = risenPeakFade;
    }
    else if (peakFade <= clearedPeakFade)
    {
        peakLevel = 0.0f;
        peakFade = 0.0f;
    }
    else
    {
        peakFade -= step;
    }

    if (std::abs (newLevel - level) >= step)
        level = newLevel > level ? newLevel : level - step;

    repaintIfChanged();
}

void MeterComponent::setGainReductionValue (float gainReductionDb)
{
    const auto target = 1.0f - fractionOf (-std::abs (gainReductionDb));
    // A steady reduction holds the fill where it is; falling to it stops there, so the fill never flickers a
    // step down and back up on every refresh.
    const auto finite = std::isfinite (gainReductionDb);
    if (finite && gainReduction <= target)
        gainReduction = target;
    else if (gainReduction > 0.0f)
        gainReduction = std::max (finite ? target : 0.0f, gainReduction - step);

    repaintIfChanged();
}

MeterComponent::Shown MeterComponent::shown() const
{
    // A marker that is not drawn is not part of the picture, whatever its fade.
    const auto markerDrawn = peakLevel > 0.0f && peakFade > visiblePeakFade && peakFade <= 1.0f;
    return { std::clamp (level, 0.0f, 1.0f), gainReduction,
             markerDrawn ? peakLevel : 0.0f, markerDrawn ? peakFade : 0.0f,
             fractionOf (errorLevelDb),      fractionOf (warningLevelDb),
             fractionOf (lowerLevelDb),      scale.getVisibileNumberYValues() };
}

void MeterComponent::repaintIfChanged()
{
    if (repaintGate.changed (shown()))
        repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.fillAll (juce::Colour (backgroundColour));

    level = std::clamp (level, 0.0f, 1.0f);
    const auto barTop = h - level * h;

    const juce::ColourGradient gradient (lowColour.withMultipliedBrightness (0.7f), 0.0f, 0.0f,
                                         highColour.withMultipliedBrightness (2.0f), 0.0f, 1.0f, false);
    const auto colourAt = [&gradient, h] (float y)
    { return gradient.getColourAtPosition (h > 0.0f ? 1.0 - static_cast<double> (y / h) : 0.0); };

    // One step per scale label below the bar top, each in the colour of its lower edge.
    auto labelYs = scale.getVisibileNumberYValues();
    std::sort (labelYs.begin(), labelYs.end());
    auto upperEdge = barTop;
    for (const auto y : labelYs)
    {
        if (!(y > barTop) || y > h)
            continue;
        g.setColour (colourAt (y));
        g.fillRect (0.0f, upperEdge, w, y - upperEdge);
        upperEdge = y;
    }
    g.setColour (colourAt (upperEdge));
    g.fillRect (0.0f, upperEdge, w, h - upperEdge);

    if (peakLevel > 0.0f && peakFade > visiblePeakFade && peakFade <= 1.0f)
    {
        juce::Colour colour;
        float markerHeight = boundMarkerHeight;
        if (peakLevel > fractionOf (errorLevelDb))
            colour = juce::Colour (errorMarkerColour);
        else if (peakLevel > fractionOf (warningLevelDb))
            colour = juce::Colour (warningMarkerColour);
        else if (peakLevel >= fractionOf (lowerLevelDb))
        {
            colour = markerColour.withAlpha (alpha);
            markerHeight = plainMarkerHeight;
        }
        else
            colour = juce::Colour (warningMarkerColour);

        g.setColour (colour.withAlpha (peakFade));
        g.fillRect (0.0f, h - peakLevel * h, w, markerHeight);
    }

    if (gainReduction > 0.0f)
    {
        g.setColour (juce::Colour (gainReductionColour));
        g.fillRect (0.0f, 0.0f, w, h * gainReduction);
    }
}

} // namespace kolu
