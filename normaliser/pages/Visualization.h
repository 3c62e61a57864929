#pragma once

#include "axes/HorizontalLines.h"
#include "axes/VerticalScale.h"
#include "controls/ValueIndicatorButton.h"
#include "graph/ScalingValueConverter.h"
#include "historygraph/HistoryView.h"
#include "historygraph/MeterSource.h"
#include "meter/LoudnessMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace kolu
{

/** The normaliser's read-out of one meter: the history graph with its level axis and grid on the left, and a
    column with integrated loudness, its deviation from the preset's target, the loudness range and four series
    buttons that show each series' maximum, switch the series on and off and emphasise it under the pointer.

    It never owns the meter: it takes a copy from its source at the start of every tick and refresh and keeps it
    until the call ends, so a meter created or replaced later shows from the next tick, and while the source gives
    none the read-outs stay as they are. Message thread only. */
class Visualization : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    /** The source may give no meter. [message thread] */
    explicit Visualization (MeterSource meterSource);

    /** Over an owner's own pointer, which may be empty and must outlive the view. [message thread] */
    explicit Visualization (const std::unique_ptr<LoudnessMeter>& meterOwner);
    ~Visualization() override;

    /** Refreshes the read-outs when the meter or one of its results changed since the last refresh. [message thread] */
    void update();

    /** Re-derives the grid from the scale's labels and the preset's target; nothing without a meter. [message thread]
     */
    void updateVerticalScale();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void buttonStateChanged (juce::Button* button) override;

    std::shared_ptr<ScalingValueConverter> scalingConverter;
    MeterSource meter;
    VerticalScale verticalScale;
    HistoryView historyView;
    HorizontalLines horizontalLines;
    juce::DrawableRectangle hoverLine;
    ValueIndicatorButton shortTermButton;
    ValueIndicatorButton truePeakButton;
    ValueIndicatorButton momentaryButton;
    ValueIndicatorButton rmsButton;
    juce::Label integratedCaption;
    juce::Label rangeCaption;
    juce::Label integratedUnitLabel;
    juce::Label rangeUnitLabel;
    juce::Label unstableLabel;
    juce::Label rangeValueLabel;
    juce::Label integratedValueLabel;
    juce::Label deviationLabel;
    juce::DrawableRectangle rangeBox;
    juce::DrawableRectangle integratedFrame;
    juce::DrawableRectangle deviationFrame;
    juce::DrawablePath stateIndicator;
    float lastIntegratedLoudness = 0.0f;

protected:
    /** Where the pointer is relative to the view while it is over the view or one of its children, else
        nothing. Tests override it: a headless view has no real pointer. [message thread] */
    virtual std::optional<juce::Point<int>> getPointerPosition() const;

private:
    /** Everything a refresh depends on. A refresh happens whenever any of it differs from the last one seen, so a
        replaced meter, a range that moves under an unchanged integrated loudness or a growing history all
        show. Floats compare as floats: a NaN never equals, and so always refreshes. */
    struct RefreshKey
    {
        const LoudnessMeter* meter = nullptr;
        float integratedLoudness = 0.0f;
        float loudnessRange = 0.0f;
        bool loudnessRangeStable = false;
        int integratedLoudnessState = 0;
        unsigned long long lastIndices[4] = {};

        bool operator== (const RefreshKey& other) const noexcept;
    };

    static RefreshKey keyOf (const LoudnessMeter& m) noexcept;
    void refresh (LoudnessMeter& m);
    void updateSeriesButtons (LoudnessMeter& m);
    void updateStateIndicator (int state);
    void styleLabel (juce::Label& label, juce::Font font, juce::Colour colour, juce::Justification justification);

    std::optional<RefreshKey> lastKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Visualization)
};

} // namespace kolu
