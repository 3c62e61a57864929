#pragma once

#include "controls/ValueIndicatorButton.h"
#include "historygraph/HistoryView.h"

#include <algorithm>
#include <array>

namespace kolu::analyser
{

/** The four value buttons and the series of the history graph each one shows, hides and emphasises, in one table.
    Its order is the history view's (short-term, momentary, true peak, RMS), which the processor's solo flags keep
    as well. [message thread] */
class ValueSeries
{
public:
    /** Binds the buttons and the graph; they may still be under construction. */
    ValueSeries (ValueIndicatorButton& shortTerm, ValueIndicatorButton& momentary, ValueIndicatorButton& truePeak,
                 ValueIndicatorButton& rms, HistoryView& graph);

    /** Shows or hides the clicked button's series and marks every button as the graph now shows them; false for
        any other button. */
    bool clicked (const juce::Button* button);
    /** Emphasises a button's series while the pointer is over it, and clears that with the pointer gone. */
    void stateChanged (const juce::Button* button);
    /** Shows exactly the given series, in the table's order, and marks the buttons. */
    void show (const std::array<bool, 4>& visible);
    /** Marks the buttons as the graph shows the series. */
    void markButtons();

private:
    struct Series
    {
        ValueIndicatorButton& button;
        const char* key; // the history view's name of the series
    };
    const std::array<Series, 4> series;
    HistoryView& graph;
};

} // namespace kolu::analyser
