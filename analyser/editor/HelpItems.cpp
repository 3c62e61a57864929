/*
 * Builds the guided tour's list of areas and texts from the editor's widgets, in the order the
 * walkthrough shows them. Every area is converted into the editor's coordinates. The collapsed
 * layout stops after the header and the readings. The expanded layout adds the meter scale and
 * bars, and the history items only while the history view is visible.
 */
#include "HelpItems.h"

#include "PluginEditor.h"

namespace kolu
{

std::vector<std::pair<juce::Rectangle<int>, juce::String>> helpItemsFor (KoluLoudnessSuiteAudioProcessorEditor& editor)
{
    // A widget's area as it shows in the window, through any transform of its own (the compliance mark's).
    const auto areaOf = [&editor] (juce::Component& widget)
    { return editor.getLocalArea (&widget, widget.getLocalBounds()); };

    std::vector<std::pair<juce::Rectangle<int>, juce::String>> items;
    const auto add = [&items] (juce::Rectangle<int> area, const char* text) { items.emplace_back (area, text); };

    // The menu's area is cut to 300 pixels tall from its top, whatever its real height.
    add (areaOf (editor.sideMenu).withHeight (300),
         "Menu items available in the side menu, including loading and saving functionality");
    add (areaOf (editor.scaleButton), "Change between Relative and Absolute Scale");
    add (areaOf (editor.playPauseButton), "Play / Pause (Disabled if synced to DAW)");
    add (areaOf (editor.syncButton), "Syncing to DAW Transport");
    add (areaOf (editor.resetButton), "Reset Metering");
    add (areaOf (editor.menuButton), "Shows side menu");
    add (areaOf (editor.expandButton), "Click to expand or collapse the window");
    add (areaOf (editor.presetComboBox), "Select preset from here");
    add (areaOf (editor.integratedValueLabel), "Integrated Loudness measured over entire duration of programme");
    add (areaOf (editor.integratedDetailLabel), "Alternative integrated loudness value");
    add (areaOf (editor.complianceIndicator), "Compliance indicator");
    add (areaOf (editor.channelConfigurationLabel), "Current channel configuration");
    add (areaOf (editor.loudnessRangeBox),
         "Loudness Range of entire programme. The higher the number the more dynamic it is.");
    const auto firstValue = areaOf (editor.truePeakButton);
    const auto lastValue = areaOf (editor.rmsButton);
    // One box from the true-peak button's top-left to the RMS button's bottom-right. It covers the
    // readings between them only as long as those two stay at opposite corners of the group.
    add (juce::Rectangle<int>::leftTopRightBottom (firstValue.getX(), firstValue.getY(), lastValue.getRight(),
                                                   lastValue.getBottom()),
         "Hover to highlight and click show/hide graph in history. Warnings and erros shown in top right.");
    add (firstValue, "True Peak, using upsampled data");
    add (areaOf (editor.shortTermButton), "Short term loudness, loudness in the last 3s");
    add (areaOf (editor.momentaryButton), "Momentary loudness, loudness of the past 400ms.");
    add (lastValue, "RMS, adjust RMS window length in settings page");
    add (areaOf (editor.liveMaxSwitch), "Switch between Live and Max Values");

    // The flag is read atomically from the processor. In the collapsed layout the tour ends with
    // the live/max switch.
    if (!editor.processor.IsViewExpanded.load())
        return items;

    auto& display = editor.visualization;
    add (areaOf (display.meterScale), "LUFS / dB scale: Drag to adjust");
    // Only a 100-pixel-wide strip from the left bar's left edge is framed.
    add (areaOf (display.truePeakMeterLeft).withWidth (100),
         "Meter bars, colour coded to corresponding readings on the right.");

    if (!display.historyView.isVisible())
        return items;

    const auto history = areaOf (display.historyView);
    add (history, "History Section: You can see detailed information about your programme here. Hover over to see "
                  "the measurements");
    add (history.withHeight (50), "Preview Section: You can move and zoom the window to examine a particular section "
                                  "of the metering history");
    add (history.withY (history.getY() + 50).withHeight (50), "Timeline: Shows time as well as warnings and errors");
    return items;
}

} // namespace kolu
