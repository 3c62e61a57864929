#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** A side panel that closes at the next mouse release anywhere in the application once it is open: a click on one
    of its buttons acts and closes it, a click elsewhere just closes it. The release that opened it (the opening
    button's own) is let through.

    Open it through this class's showOrHide, which arms the release to let through; closing slides it shut, so that
    it counts as closed at once and the next opening is a real one. */
class AutoCloseSidePanel : public juce::SidePanel
{
public:
    /** The same arguments as juce::SidePanel. [message thread] */
    AutoCloseSidePanel (juce::StringRef title, int width, bool positionOnLeft, juce::Component* content,
                        bool deleteContentWhenNoLongerNeeded);
    ~AutoCloseSidePanel() override;

    /** Opens (true) or closes (false) the panel with the framework's slide; opening lets the current mouse release
        through. The opening panel slides in itself, taking clicks on its entries from the start. [message thread] */
    void showOrHide (bool show);

    /** Sees every release in the application while the panel is open. [message thread] */
    void mouseUp (const juce::MouseEvent& event) override;

    /** Whether the next release while open is let through. [message thread] */
    bool isIgnoringNextRelease() const noexcept { return ignoreNextRelease; }

private:
    bool ignoreNextRelease = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoCloseSidePanel)
};

} // namespace kolu
