#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu::Icons
{

/** The house icon set: the workflow tabs and header, and the plug-in editors' buttons. */
enum class Icon
{
    importFile,
    preset,
    analysis,
    compliance,
    exportFile,
    help,
    expanded,
    collapsed,
    syncOn,
    syncOff,
    play,
    pause,
    reset,
    expand,
    collapse,
    relativeScale,
    absoluteScale,
    menu,
    settings,
    save,
    load,
    information
};

inline constexpr int numIcons = static_cast<int> (Icon::information) + 1;

/** The icon's outline, read from its embedded path data; fill it with the non-zero rule and scale it
    to the place it is drawn in. An unknown value gives an empty path. [any thread] */
juce::Path getPath (Icon icon);

} // namespace kolu::Icons
