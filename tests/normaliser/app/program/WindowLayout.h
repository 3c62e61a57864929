#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::test
{

/** Where the program's controls are within its window once the import step has widened it, read from a twin
    of its content built in this process at the same size, and how a few of them look. */
struct WindowLayout
{
    /** Lays out a twin over scratch settings in `scratch`. */
    explicit WindowLayout (const juce::File& scratch);

    juce::Point<int> tab[5];
    /** A point of each tab button that the veil over a locked tab covers. */
    juce::Point<int> tabVeilProbe[5];
    juce::Point<int> importFileName, importOpen;
    juce::Point<int> presetBox;
    juce::StringArray presetNames;
    juce::Point<int> noticeOk;
    juce::Point<int> exportFileName, exportSave, replaceYes, exportNoticeOk;
    juce::Point<int> useValues;
    juce::Rectangle<int> noticeOkArea, exportNoticeOkArea, useValuesArea;
    juce::Image noticeOkLook, exportNoticeOkLook, useValuesLook;
    int width = 0, height = 0;
};

/** True when a grab of the screen shows `look` (a button as drawn by the twin), allowing for hover shades and
    text drawn a little differently. */
bool looksLike (const juce::Image& grabbed, const juce::Image& look);

/** True when the tab at this probe is locked: the veil lightens the dark tab body. */
bool isVeiled (juce::Colour probe);

} // namespace kolu::test
