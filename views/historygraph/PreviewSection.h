#pragma once

#include "areas/MarkedArea.h"
#include "display/RepaintGate.h"
#include "graph/GraphPath.h"
#include "graph/ScalingValueConverter.h"
#include "historygraph/FullOverview.h"
#include "historygraph/MeterSource.h"
#include "historygraph/PreviewScope.h"
#include "historygraph/PreviewSource.h"
#include "meter/LoudnessMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace kolu
{

/** The overview strip above a history graph: four series over a longer stretch than the graph shows, the
    warning and error spans, and a bracket that shows and sets the graph's window. The window follows the
    current position until the user places the bracket; it follows again after a jump of the position or when
    the bracket is dragged back over it. Resizing the bracket's edges changes the horizontal scale. Histories
    longer than 30 minutes get a map of the whole history above the strip, whose own bracket chooses the
    stretch the strip shows.

    It reads what it shows only through its source; the owning view calls update on its own tick, and the
    strip looks again on its own slower timer (for the bracket the user moves). Either repaints only when what
    the strip shows changed. */
class PreviewSection : public juce::Component, public juce::Timer
{
public:
    /** Over a loudness meter, taken from its source on every call. [message thread] */
    PreviewSection (std::shared_ptr<GraphPath> momentaryPath, std::shared_ptr<GraphPath> shortTermPath,
                    std::shared_ptr<GraphPath> truePeakPath, std::shared_ptr<GraphPath> rmsPath, MeterSource meter,
                    std::shared_ptr<ScalingValueConverter> converter);

    /** Over any source whose functions are all set. [message thread] */
    PreviewSection (PreviewSource source, std::shared_ptr<ScalingValueConverter> converter);

    ~PreviewSection() override;

    /** Recomputes the window, the bracket, the strip's paths and the full overview; called on each tick of the
        owning view. [message thread] */
    void update();

    /** Takes the window from the bracket while the user holds it, else places the bracket over the window.
        [message thread] */
    void zoomBoxUpdate();

    /** Joins spans closer than three strip pixels and draws them as bars at the top of the strip.
        [message thread] */
    void paintWarningAreas (juce::Graphics& g, const std::list<MarkedArea>& areas, juce::Colour colour);

    /** The milliseconds one strip pixel spans. [message thread] */
    double getMsPerPixel() const noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Histories longer than this get the full overview; the length the strip shows starts at it. */
    static constexpr unsigned long long longHistoryMs = 1800000;

    const std::list<MarkedArea>* warningAreas = nullptr;
    const std::list<MarkedArea>* errorAreas = nullptr;
    unsigned long long overviewLengthMs = 0;
    unsigned long long overviewStartMs = 0;
    unsigned long long currentPositionMs = 0;
    std::vector<GraphInfo> graphInfos;
    unsigned long long viewStartMs = 0;
    unsigned long long viewEndMs = 0;
    unsigned long long viewSpanMs = 0;
    unsigned long long overviewMaxLengthMs = longHistoryMs;
    int refreshRateHz = 15;
    std::function<unsigned long long()> getCurrentPositionMs;
    std::function<unsigned long long()> getMaxTransportPositionMs;
    std::function<float()> getSampleRate;
    std::function<bool (unsigned long long, unsigned long long)> hasContent;
    bool dragScrolled = false;
    PreviewScope zoomScope;
    std::shared_ptr<ScalingValueConverter> scalingConverter;
    unsigned long long maxTransportPositionMs = 0;
    unsigned long long lastPositionMs = 0;
    FullOverview fullOverview;
    bool isPaused = false; // while set the repaint timer does nothing

private:
    /** Everything the strip shows that a tick or the user can change. */
    struct Shown
    {
        std::vector<juce::Path> paths;
        std::vector<bool> visible;
        std::list<MarkedArea> warnings, errors;
        unsigned long long currentPositionMs, overviewStartMs;
        double msPerPixel;
        juce::Rectangle<int> bracket;
        bool dragging;
        float fullOverviewHeight;
        bool operator== (const Shown&) const = default;
    };
    void repaintIfChanged();

    double horizontalScaling() const noexcept;
    bool bracketIsHeld() const noexcept;
    void followPosition (bool wasLongHistory);
    void updateSeries();
    void updateFullOverview (bool wasLongHistory);
    void takeWindowFromBracket();
    void placeBracketOverWindow();

    RepaintGate<Shown> repaintGate;
};

} // namespace kolu
