#pragma once

#include "look/LookAndFeelOstra.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The house look that every plug-in window of one process shares, installed as the framework's default while
    at least one window holds it, so that components without a look of their own (the tooltip window) are drawn
    in it too. Hold it through juce::SharedResourcePointer: the first holder builds and installs it, the last one
    to let go puts back the default from before, unless that look has gone meanwhile.

    One instance for all windows means no window ever leaves the framework pointing at a look that closed with
    it, whatever order the windows close in. [message thread] */
class SharedDefaultLook
{
public:
    SharedDefaultLook();
    ~SharedDefaultLook();

    LookAndFeelOstra look;

private:
    // Weak: whoever installed it may delete it while our windows are open.
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE (SharedDefaultLook)
};

} // namespace kolu
