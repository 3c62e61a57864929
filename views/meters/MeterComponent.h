#pragma once

#include "axes/VerticalScale.h"
#include "display/RepaintGate.h"
#include "graph/ScalingValueConverter.h"
#include "meters/ColourPallete.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kolu
{

/** A narrow vertical level bar beside a history graph: it maps levels with the view's shared converter,
    steps its colours at the labels of the view's level scale (which must have the same top and height),
    keeps a fading peak marker coloured by three bounds, and can hang a gain-reduction fill from the top.

    The owner pushes one reading per display refresh; the bar rises at once, falls 0.01 of its height per
    refresh, and a marker lasts 70 refreshes after a rise. A refresh that changes nothing the bar shows
    repaints nothing. No timer, no lock. */
class MeterComponent : public juce::Component
{
public:
    /** [message thread] */
    MeterComponent (std::shared_ptr<ScalingValueConverter> converter, VerticalScale& scale,
                    ColourPallete low = 0xbfed6d, ColourPallete high = 0xbfed6d, ColourPallete spare = 0x729b23,
                    std::uint8_t alpha = 255);
    ~MeterComponent() override;

    /** Moves the bar and the peak marker to a reading in dB, and repaints when what the bar shows changed; NaN
        counts as the bottom. [message thread] */
    void setLoudnessValue (float levelDb);

    /** Moves the gain-reduction fill to a reduction in dB (either sign), and repaints when the fill moved; a
        non-finite reduction only lets the fill fall. [message thread] */
    void setGainReductionValue (float gainReductionDb);

    void paint (juce::Graphics& g) override;

    float getLevel() const noexcept { return level; }
    float getGainReduction() const noexcept { return gainReduction; }
    float getPeakLevel() const noexcept { return peakLevel; }
    float getPeakFade() const noexcept { return peakFade; }

    // Bounds in dB that colour the marker: red above errorLevelDb, yellow above warningLevelDb or below
    // lowerLevelDb, markerColour otherwise. The owner writes them on every refresh.
    float errorLevelDb = 0.0f;
    float warningLevelDb = 0.0f;
    float lowerLevelDb = -std::numeric_limits<float>::infinity();

    juce::Colour lowColour;  // bottom of the bar gradient
    juce::Colour highColour; // top of the bar gradient
    juce::Colour spareColour;
    ColourPallete markerColour{ 0xbfed6d }; // the marker within the bounds, drawn with the meter's alpha

    static constexpr std::uint32_t backgroundColour = 0xff23183e;
    static constexpr std::uint32_t errorMarkerColour = 0xffd92343;
    static constexpr std::uint32_t warningMarkerColour = 0xffffe151;
    static constexpr std::uint32_t gainReductionColour = 0x66ff2f6f;

private:
    /** Everything paint reads that changes between refreshes. */
    struct Shown
    {
        float level, gainReduction, peakLevel, peakFade, errorFraction, warningFraction, lowerFraction;
        std::vector<float> stepYs;
        bool operator== (const Shown&) const = default;
    };
    Shown shown() const;
    void repaintIfChanged();
    float fractionOf (float levelDb) const noexcept;

    std::shared_ptr<ScalingValueConverter> converter;
    VerticalScale& scale;
    std::uint8_t alpha;
    float level = 0.0f;
    float gainReduction = 0.0f;
    float peakLevel = 0.0f;
    float peakFade = 1.0f;
    RepaintGate<Shown> repaintGate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};

} // namespace kolu
