#pragma once

#include "graph/ScalingValueConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace kolu
{

/** The level axis beside a graph or meter: level labels from the reference level down and up to 0 dB, and
    dragging to stretch the shared vertical scaling, so that the level grabbed follows the pointer.

    Mouse handlers never throw, whatever the scalings or listeners hold. */
class VerticalScale : public juce::Component
{
public:
    /** [message thread] */
    explicit VerticalScale (std::shared_ptr<ScalingValueConverter> converter);

    /** Rebuilds the labels for this reference level (the one to mark, e.g. the preset's target) at the current
        scaling and size, and repaints. A reference that is not finite counts as 0, one above 0 as 0 (the top of
        the scale is 0 dB). [message thread] */
    void updateScale (float reference);

    /** Where the text of a label at height y is drawn: the full width, the font's height. Labels whose areas would
        overlap are left out, the reference's and the top's kept first. [message thread] */
    juce::Rectangle<float> getLabelArea (float y) const;

    /** The y positions of the labels, top to bottom, for the grid. [message thread] */
    std::vector<float> getVisibileNumberYValues() const;

    /** The label text of a level: whole numbers above 100 or near a whole number, else one decimal; "+"
        before positive numbers. [any thread] */
    static juce::String getStringFromNumber (float level);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool showMouseLevel = false;                        // set by the owner while the pointer is over the graph
    std::vector<std::pair<float, juce::String>> labels; // y and text
    juce::Font labelFont;
    juce::Colour labelColour{ 0xff8c8c8c };
    float labelFontHeight = 12.0f;
    std::shared_ptr<ScalingValueConverter> scalingConverter;
    float dragStartLevel = 0.0f;
    float referenceLevel = 0.0f;
    bool highlightFirstLabel = true; // the first label (the reference) in the main text colour
    float minimumVerticalScaling = 20.0f;
    float maximumVerticalScaling = 300.0f;

protected:
    /** The pointer's position in this component; tests replace it, as a headless run has none. [message thread] */
    virtual juce::Point<int> getPointerPosition() const;

private:
    void leaveOutOverlappingLabels();
    float levelAtHeight (float y, float verticalScaling) const noexcept;
};

} // namespace kolu
