/*
 * Draws the gain search as four polygons turning about the view's centre, with the pass, the
 * percentage and the last tested values as text, and turns a click on "Use Values" into an action
 * message. The owner sets currentPass, smoothedProgress, testedGain and testedLoudness and then
 * calls repaint. Each paint advances both rotation angles, so the animation moves only as fast as
 * repaints arrive. Progress drives both the corner counts and how far the smaller polygons sit
 * from the centre, so all four close in on it as the search nears 1.
 */
#include "IntelligentNormVisualisation.h"

#include "look/Fonts.h"

#include <algorithm>
#include <cmath>

namespace kolu
{
namespace
{
// NaN or infinite progress draws as 0. Anything else is held to 0..1, so 1.4 draws as 1.
float drawableProgress (float progress) { return std::isfinite (progress) ? std::clamp (progress, 0.0f, 1.0f) : 0.0f; }

// Paints a gradient across the shape's bounding box, from top-left to bottom-right. A positive
// width strokes the outline and 0 fills it. An empty path, from fewer than 2 corners, paints
// nothing.
void fillOrStroke (juce::Graphics& g, const juce::Path& shape, juce::Colour first, juce::Colour second, bool radial,
                   float strokeWidth)
{
    if (shape.isEmpty())
        return;
    const auto box = shape.getBounds();
    g.setGradientFill (juce::ColourGradient (first, box.getTopLeft(), second, box.getBottomRight(), radial));
    if (strokeWidth > 0.0f)
        g.strokePath (shape, juce::PathStrokeType (strokeWidth));
    else
        g.fillPath (shape);
}
} // namespace

const juce::String IntelligentNormVisualisation::NORMALISATION_SEARCH_STOP{ "NormalisationSearchStop" };

IntelligentNormVisualisation::IntelligentNormVisualisation()
{
    useValuesButton.setButtonText ("Use Values");
    useValuesButton.setTooltip ("Starts normalisation to this value");
    addAndMakeVisible (useValuesButton);
    useValuesButton.addListener (this);
}

IntelligentNormVisualisation::~IntelligentNormVisualisation() { useValuesButton.removeListener (this); }

int IntelligentNormVisualisation::firstPolygonCorners (float progress)
{
    // Truncates after adding 6: progress 0.5 gives 56, and 0.999 gives 105.
    return static_cast<int> (drawableProgress (progress) * 100.0f + 6.0f);
}

int IntelligentNormVisualisation::otherPolygonCorners (int pass, float progress)
{
    // Summed in long long so that a huge pass can't overflow int before the cap. Pass 3 at
    // progress 0.5 gives 3 + 56 - 1 = 58, and pass 400 gives 360.
    const long long corners = static_cast<long long> (pass) + firstPolygonCorners (progress) - 1;
    return static_cast<int> (std::min<long long> (corners, maxCorners));
}

juce::Path IntelligentNormVisualisation::polygon (int corners, float radius, juce::Point<float> centre)
{
    juce::Path shape;
    if (corners < 2)
        return shape;
    for (int i = 0; i < corners; ++i)
    {
        // Angles start at 0 at the top. Sin for x and minus cos for y make the corners run
        // clockwise on screen, where y grows downwards.
        const float angle = static_cast<float> (i) * juce::MathConstants<float>::twoPi / static_cast<float> (corners);
        const juce::Point<float> corner (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle));
        if (i == 0)
            shape.startNewSubPath (corner);
        else
            shape.lineTo (corner);
    }
    shape.closeSubPath();
    return shape;
}

bool IntelligentNormVisualisation::hasTestedValues (float gain, float loudness)
{
    // Both values start at 0, so nothing shows until the owner writes a nonzero gain and a
    // negative loudness.
    return gain != 0.0f && loudness < 0.0f;
}

void IntelligentNormVisualisation::repaint() { juce::Component::repaint(); }

void IntelligentNormVisualisation::resized()
{
    // An integer quarter of the height times 2.5: a height of 400 puts the text at y = 250 and the
    // button 50 below it.
    parametersTextY = static_cast<float> (getHeight() / 4) * 2.5f;
    useValuesButton.setBounds (getWidth() / 2 - 50, static_cast<int> (parametersTextY + 50.0f), 100, 20);
}

void IntelligentNormVisualisation::paint (juce::Graphics& g)
{
    rotationAngle += 0.1f;
    counterRotationAngle -= 0.1f;
    g.fillAll (juce::Colour (0xff23183e));

    const int w = getWidth(), h = getHeight();
    const auto cx = static_cast<float> (w / 2);
    const auto cy = static_cast<float> (h / 2);
    const float p = drawableProgress (smoothedProgress);
    const int n1 = firstPolygonCorners (p);
    const int n2 = otherPolygonCorners (currentPass, p);
    // Pivots start 0.7 of the way to the centre's height and reach it at progress 0.3; p = 0.1
    // gives a pivot at 0.8 × cy.
    const float pivotShare = std::min (p + 0.7f, 1.0f);

    struct Shape
    {
        int corners;
        float radius;
        juce::Point<float> centre;
        float angle;
        juce::Point<float> pivot;
        float stroke;
        juce::Colour first, second;
        bool radial;
    };
    const auto r2 = static_cast<float> (w / 30);
    const auto r3 = static_cast<float> (2 * (w / 45));
    const auto r4 = static_cast<float> (w / 45);
    // The second polygon starts one radius up and right of the centre, and the third and fourth
    // one radius down and left. The offset shrinks with (1 - p), so all meet the centre at
    // progress 1.
    const juce::Point<float> centre3 (cx - (1.0f - p) * r3, cy + (1.0f - p) * r3);
    // Only the first polygon is filled, with a linear gradient; the others are stroked with radial
    // ones. The fourth's turn is scaled by (1 - p), so it stops turning at progress 1.
    const Shape shapes[] = {
        { n1,
          static_cast<float> (w / 15),
          { cx, cy },
          rotationAngle,
          { cx, cy },
          0.0f,
          juce::Colour (0xff005e7b),
          juce::Colour (0x6600d0ce),
          false },
        { n2,
          r2,
          { cx + (1.0f - p) * r2, cy - (1.0f - p) * r2 },
          rotationAngle - 0.1f,
          { cx, pivotShare * cy },
          1.0f,
          juce::Colour (0x665b3499),
          juce::Colour (0xffac80ce),
          true },
        { n2,
          r3,
          centre3,
          counterRotationAngle,
          { cx, pivotShare * cy },
          2.0f,
          juce::Colour (0x6600e87c),
          juce::Colour (0x1900907e),
          true },
        { n2,
          r4,
          centre3,
          (1.0f - p) * counterRotationAngle,
          { pivotShare * cx, cy },
          4.0f,
          juce::Colour (0x66729b23),
          juce::Colour (0x19bfed6d),
          true },
    };
    for (const auto& s : shapes)
    {
        auto shape = polygon (s.corners, s.radius, s.centre);
        shape.applyTransform (juce::AffineTransform::rotation (s.angle, s.pivot.x, s.pivot.y));
        fillOrStroke (g, shape, s.first, s.second, s.radial, s.stroke);
    }

    g.setColour (juce::Colour (0xff8c8c8c));
    const int left = w / 4, top = h / 6;
    g.setFont (Fonts::OpenSans.withHeight (20.0f));
    g.drawText ("Calculating Parameters", left, top, w / 2, 25, juce::Justification::centred, true);
    g.setFont (Fonts::OpenSans.withHeight (15.0f));
    g.drawText ("Current pass: " + juce::String (currentPass), left, top + 25, w / 2, 20, juce::Justification::centred,
                true);
    g.drawText ("Percentage: " + juce::String (smoothedProgress * 100.0f, 1) + "%", left, top + 45, w / 2, 20,
                juce::Justification::centred, true);

    const bool showValues = hasTestedValues (testedGain, testedLoudness);
    if (showValues)
    {
        g.drawText ("Current parameters tested: ", left, static_cast<int> (parametersTextY), 2 * (w / 4), 20,
                    juce::Justification::centred, true);
        g.setFont (Fonts::OpenSans.withHeight (20.0f));
        g.drawText (
            "Gain: " + juce::String (testedGain, 1) + " Integrated Loudness: " + juce::String (testedLoudness, 1), left,
            static_cast<int> (parametersTextY + 20.0f), 2 * (w / 4), 20, juce::Justification::centred, true);
    }
    // Set again on every paint, so the button appears and disappears together with the tested
    // values.
    useValuesButton.setVisible (showValues);
}

// Any click on the one button listened to asks the owner to stop the search.
void IntelligentNormVisualisation::buttonClicked (juce::Button*) { sendActionMessage (NORMALISATION_SEARCH_STOP); }

} // namespace kolu
