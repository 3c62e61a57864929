#pragma once

#include "HistoryTruePeakBrickWallLimiter.h"
#include "LimiterPreviewSource.h"
#include "axes/GraphBackground.h"
#include "display/RepaintGate.h"
#include "graph/GraphPath.h"
#include "graph/ScalingValueConverter.h"
#include "historygraph/PreviewSection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace kolu
{

/** The limiter's scrolling history graph: the threshold in force as a line, the true peak of the limited
    signal and the gain reduction (hanging from the top) as areas, over a time line, with the overview strip
    above, a read-out of the three values under the pointer and a line at the current position.

    It keeps no engine: each tick and each hover paint asks the getter for the current one, so an engine the
    processor replaces shows from the next tick. A tick repaints the graph only when what it shows changed (new
    points, the window, the pointer), the time line and the strip only when theirs did. The owner starts its
    timer (40 ms). Message thread only. */
class LimiterHistoryView : public juce::Component, public juce::Timer
{
public:
    /** [message thread] */
    LimiterHistoryView (std::shared_ptr<ScalingValueConverter> converter, LimiterEngineGetter getter);
    ~LimiterHistoryView() override;

    /** The three lines of the read-out box at a time (ms) of the engine's history: the elapsed time, true peak
        and gain reduction ("Not Available" where the history holds no value). [message thread] */
    struct Readout
    {
        juce::String time, truePeak, gainReduction;
    };
    static Readout readoutAt (const HistoryTruePeakBrickWallLimiter& engine, long long timeMs);

    /** The history time under x, negative left of the history's start. [message thread] */
    long long timeAtX (float x) const noexcept;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int stripHeight = 50;

    GraphPath thresholdPath;
    GraphPath truePeakPath;
    GraphPath gainReductionPath;
    int graphTop = 0;
    juce::ColourGradient backgroundGradient;
    LimiterEngineGetter limiterGetter;
    unsigned long long windowEndMs = 0;
    unsigned long long maxTransportPositionMs = 0;
    unsigned long long visibleLengthMs = 0;
    unsigned long long currentPositionMs = 0;
    std::shared_ptr<ScalingValueConverter> converter;
    GraphBackground graphBackground;
    PreviewSection preview;
    bool previewVisible = false;
    bool viewPaused = false;  // set by the owner while the display is hidden: the timer then does nothing
    bool viewRunning = false; // limiting active: line paths end at the live value

protected:
    /** Where the pointer hovers in the view's coordinates, or nothing when it is elsewhere. Tests override it:
        a headless view has no pointer. [message thread] */
    virtual std::optional<juce::Point<float>> getHoverPosition() const;

private:
    /** Everything the graph below the strip shows that a tick can change. */
    struct Shown
    {
        juce::Path threshold, truePeak, gainReduction;
        unsigned long long windowEndMs, currentPositionMs, furthestPositionMs;
        std::optional<juce::Point<float>> hover;
        bool operator== (const Shown&) const = default;
    };
    void repaintGraphIfChanged();

    double horizontalScaling() const noexcept;
    void updateLabelStep();
    void rebuild (GraphPath& path, bool filled, float liveValue);

    RepaintGate<Shown> repaintGate;
};

} // namespace kolu
