#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The gain search at work: four rotating polygons whose corners grow with the progress and the pass
    count, the pass, the percentage, the last tested gain and loudness, and "Use Values", which tells the
    owner to stop the search with the values found so far. The owner writes the four values and repaints. */
class IntelligentNormVisualisation : public juce::Component,
                                     public juce::ActionBroadcaster,
                                     public juce::Button::Listener
{
public:
    IntelligentNormVisualisation();
    ~IntelligentNormVisualisation() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Sends NORMALISATION_SEARCH_STOP to the action listeners. [message thread] */
    void buttonClicked (juce::Button* button) override;

    /** Repaints the whole view. [message thread] */
    void repaint();

    /** Corners of the first polygon for a progress: 6 at 0, 106 at 1; the progress is clamped to 0..1
        and taken as 0 when not finite. [any thread] */
    static int firstPolygonCorners (float progress);
    /** Corners of the other polygons, pass + first - 1, capped at maxCorners. [any thread] */
    static int otherPolygonCorners (int pass, float progress);
    /** A closed polygon with corner 0 straight above the centre, clockwise; empty below 2 corners. [any thread] */
    static juce::Path polygon (int corners, float radius, juce::Point<float> centre);
    /** Whether the tested gain and loudness are worth showing (and "Use Values" with them). [any thread] */
    static bool hasTestedValues (float gain, float loudness);

    static const juce::String NORMALISATION_SEARCH_STOP;
    static constexpr int maxCorners = 360;

    float rotationAngle = 0.0f;
    float counterRotationAngle = 180.0f;
    int currentPass = 0;
    float testedLoudness = 0.0f;
    float parametersTextY = 0.0f;
    float testedGain = 0.0f;
    float smoothedProgress = 0.0f;
    juce::TextButton useValuesButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntelligentNormVisualisation)
};

} // namespace kolu
