#pragma once

#include "display/RepaintGate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace kolu
{

/** The time axis under a history graph: a baseline, and one vertical line with a minute:second label per time
    step, the newest step at the right edge. Its view writes the window's end, the scaling, the step and the
    decimals before each repaint. */
class TimeLine : public juce::Component
{
public:
    struct Step
    {
        std::int64_t stepMs;
        int decimals;
    };

    /** The step and decimals for labels that lie about six label heights apart when that spans spanMs; spans of
        60 ms and less keep the current ones. [any thread] */
    static Step stepForSpan (std::int64_t spanMs, Step current) noexcept;

    /** Sets stepMs and decimals by stepForSpan for the current msPerPixel and fontHeight; leaves them unchanged
        when msPerPixel is out of range. [message thread] */
    void applyStepRule();

    /** The label of a time: [h:]mm:ss with the given decimals of the seconds, rounded before it is split, so
        59.96 s with one decimal reads 01:00.0. [any thread] */
    static juce::String formatTime (std::int64_t timeMs, int decimals);

    /** Repaints when what it shows (window end, scaling, step, decimals, font, colour) differs from what it was
        last asked to show; views call it on every tick. [message thread] */
    void repaintIfChanged();

    void paint (juce::Graphics&) override;

    juce::Colour textColour{ 0xff59516e }; // labels, baseline and step lines
    std::int64_t endTimeMs = 0;            // time at the right edge
    float msPerPixel = 1.0f;
    int baselineY = 52; // the baseline lies at baselineY - 8, the labels between baselineY - 40 and baselineY - 10
    std::int64_t stepMs = 1000;
    float fontHeight = 12.0f;
    int decimals = 0; // of the seconds

private:
    struct Shown
    {
        std::int64_t endTimeMs;
        float msPerPixel;
        std::int64_t stepMs;
        int decimals, baselineY;
        float fontHeight;
        juce::Colour textColour;
        bool operator== (const Shown&) const = default;
    };
    RepaintGate<Shown> repaintGate;
};

} // namespace kolu
