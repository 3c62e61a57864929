/*
 * Ties each value button to a history graph series through a single four-row table whose index
 * matches graph.graphVisible. Clicks and hover reach the graph by the row's key, and markButtons
 * copies the graph's visibility back onto the buttons.
 */
#include "ValueSeries.h"

namespace kolu::analyser
{

ValueSeries::ValueSeries (ValueIndicatorButton& shortTerm, ValueIndicatorButton& momentary,
                          ValueIndicatorButton& truePeak, ValueIndicatorButton& rms, HistoryView& graphToShow)
    : series{ { { shortTerm, "shortterm" }, { momentary, "momentary" }, { truePeak, "truepeak" }, { rms, "rms" } } },
      graph (graphToShow)
{
}

bool ValueSeries::clicked (const juce::Button* button)
{
    for (const auto& [seriesButton, key] : series)
        if (button == &seriesButton)
        {
            graph.clickedButton (key);
            markButtons();
            return true;
        }
    return false;
}

void ValueSeries::stateChanged (const juce::Button* button)
{
    for (const auto& [seriesButton, key] : series)
        if (button == &seriesButton)
            graph.emphasise (key, seriesButton.getState() == juce::Button::buttonOver);
}

void ValueSeries::show (const std::array<bool, 4>& visible)
{
    // Copies exactly four flags, so graphVisible must hold at least four, in the table's order.
    std::copy (visible.begin(), visible.end(), std::begin (graph.graphVisible));
    markButtons();
}

void ValueSeries::markButtons()
{
    for (size_t i = 0; i < series.size(); ++i)
        series[i].button.setOn (graph.graphVisible[i]);
}

} // namespace kolu::analyser
