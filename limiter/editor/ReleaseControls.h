#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::limiter
{

/** The limiter window's release controls: the release time, the automatic release's reactivity (shown in the time's
    place while the automatic release is on), the switch between them, the release curve and the bracket drawn
    around them. */
struct ReleaseControls
{
    juce::Slider& time;
    juce::Slider& reactivity;
    juce::ToggleButton& automatic;
    juce::ComboBox& curve;
    juce::DrawablePath& bracket;
};

/** Ranges, styles, tooltips and looks of the release controls, the curve's items and the value texts, which they
    keep whenever a value changes. [message thread] */
void styleReleaseControls (const ReleaseControls& controls, const juce::StringArray& curveNames,
                           juce::LookAndFeel& look);

/** The release time in ms below a second ("250ms"), else in seconds ("1.5s"), and the reactivity as a factor
    ("X0.50", "X2.0"), with their mid-point skews; the parameter attachments install their own texts, so this runs
    again after them. [message thread] */
void installReleaseTextRules (const ReleaseControls& controls);

/** The automatic release shows its reactivity above the time's bar, the manual one the release time. [message
    thread] */
void applyReleaseLayout (const ReleaseControls& controls, bool automatic);

/** The pre-gain's text: one decimal and "dB". [any thread] */
juce::String preGainText (double value);

} // namespace kolu::limiter
