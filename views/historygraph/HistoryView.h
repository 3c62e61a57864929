#pragma once

#include "axes/GraphBackground.h"
#include "display/RepaintGate.h"
#include "graph/GraphPath.h"
#include "graph/ScalingValueConverter.h"
#include "historygraph/PreviewSection.h"
#include "meter/LoudnessMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <list>
#include <memory>
#include <optional>

namespace kolu
{

/** The loudness-history graph of a meter: momentary and short-term loudness as lines, true peak, RMS and gain
    reduction as areas, over a window that ends at the newest data or where the user put the overview strip's
    bracket. Above the graph, bars mark the warning and error spans; under the pointer a box reads out the
    values; a line marks the meter's current position.

    It takes the meter from its source on every tick and paint and rebinds the paths, so a meter replaced whole
    shows from the next tick; a tick repaints the graph only when what it shows changed (new points, the window,
    the spans, the pointer), and the time line and the strip only when theirs did; the paths keep the copy they are
   bound to alive until then, so a meter replaced on another thread is never freed under them. Everything runs on the
   message thread. */
class HistoryView : public juce::Component, public juce::Timer
{
public:
    /** [message thread] */
    HistoryView (std::shared_ptr<ScalingValueConverter> converter, MeterSource meterSource);

    /** Over an owner's own pointer, for owners that replace their meter on the message thread. [message thread] */
    HistoryView (std::shared_ptr<ScalingValueConverter> converter, const std::unique_ptr<LoudnessMeter>& meterOwner);
    ~HistoryView() override;

    /** Emphasises a series ("shortterm", "momentary", "truepeak", "rms", any case) or, with false, clears the
        emphasis; other keys change nothing. [message thread] */
    void emphasise (juce::String key, bool shouldEmphasise);

    /** Shows or hides a series; hiding the last visible one shows all four again, and hiding a series clears the
        emphasis. [message thread] */
    void clickedButton (juce::String key);

    /** One row of the read-out box. */
    struct ReadoutRow
    {
        juce::String text;
        juce::Colour colour;
    };

    /** The read-out box's rows for a time in the meter's history: time, momentary, short-term, true peak and RMS,
        with whether true peak and short-term lie inside an error span there. [message thread] */
    struct Readout
    {
        ReadoutRow time, momentary, shortTerm, truePeak, rms;
        bool truePeakError = false, shortTermError = false;
    };
    Readout readoutAt (LoudnessMeter& m, double timeMs);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    GraphPath momentaryPath;
    GraphPath shortTermPath;
    GraphPath truePeakPath;
    GraphPath rmsPath;
    GraphPath gainReductionPath;
    bool isFrozen = false;
    bool showLiveValue = true;
    int graphTop = 100;
    juce::ColourGradient backgroundGradient;
    MeterSource meter;
    unsigned long long viewEndMs = 0;
    unsigned long long visibleSpanMs = 0;
    GraphBackground graphBackground;
    bool hasValidSize = true;
    PreviewSection previewSection;
    std::shared_ptr<ScalingValueConverter> scalingConverter;
    unsigned long long currentPositionMs = 0;
    int markerSize = 8;
    std::list<MarkedArea> combinedWarnings;
    std::list<MarkedArea> combinedErrors;
    int emphasisedGraph = 0;                           // 0 none, 1 RMS, 2 true peak, 3 momentary, 4 short-term
    bool graphVisible[4] = { true, true, true, true }; // short-term, momentary, true peak, RMS

protected:
    /** Where the pointer hovers in the view's coordinates, or nothing when it is elsewhere. Tests override it:
        a headless view has no real pointer. [message thread] */
    virtual std::optional<juce::Point<float>> getHoverPosition() const;

private:
    /** Everything the graph below the strip shows that a tick can change. */
    struct Shown
    {
        juce::Path momentary, shortTerm, truePeak, rms, gainReduction;
        bool visible[4];
        int emphasis;
        std::list<MarkedArea> warnings, errors;
        unsigned long long viewEndMs, visibleSpanMs, currentPositionMs;
        std::optional<juce::Point<float>> hover;
        bool operator== (const Shown&) const = default;
    };
    void repaintGraphIfChanged();

    double horizontalScaling() const noexcept;
    void drawWarningMarkers (const std::list<MarkedArea>& areas, juce::Graphics& g, juce::Colour colour);
    void drawWarningEllipse (WarningAreas& areas, double timeMs, juce::Graphics& g, float x, float y);
    void drawReadout (juce::Graphics& g, LoudnessMeter& m, float x);
    void paintSeries (juce::Graphics& g);
    void updateLinePath (GraphPath& path, float liveValue);
    void updateFilledPath (GraphPath& path);

    RepaintGate<Shown> repaintGate;
};

} // namespace kolu
