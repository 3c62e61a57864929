#include "AutoCloseSidePanel.h"

namespace kolu
{

namespace
{
// The framework's own slide time, in the same curve (starting fast, ending slowly).
constexpr int slideMilliseconds = 250;
} // namespace

AutoCloseSidePanel::AutoCloseSidePanel (juce::StringRef title, int width, bool positionOnLeft, juce::Component* content,
                                        bool deleteContentWhenNoLongerNeeded)
    : juce::SidePanel (title, width, positionOnLeft, content, deleteContentWhenNoLongerNeeded)
{
    // The framework calls this when a slide ends; a slide that opened the panel leaves it visible.
    onPanelShowHide = [this] (bool shown)
    {
        if (shown)
            setVisible (true);
    };
}

AutoCloseSidePanel::~AutoCloseSidePanel() = default;

void AutoCloseSidePanel::showOrHide (bool show)
{
    // The release of the click that opens the panel arrives after this call: it must not close it again. Armed
    // here, not when a slide ends, so that every opening lets exactly that release through.
    if (show)
        ignoreNextRelease = true;
    juce::SidePanel::showOrHide (show);

    // The framework slides a picture of the panel, which lets clicks through to what lies under it, while the panel
    // itself waits at its start until the slide ends. Opening, the panel itself slides in instead, so that a click
    // on an entry that shows already is the entry's. Closing keeps the picture: a click on what it uncovers (the
    // menu button) reaches that.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (show && animator.isAnimating (this))
        animator.animateComponent (this, animator.getComponentDestination (this), 1.0f, slideMilliseconds, false, 1.0,
                                   0.0);
}

void AutoCloseSidePanel::mouseUp (const juce::MouseEvent& event)
{
    if (isPanelShowing())
    {
        if (ignoreNextRelease)
            ignoreNextRelease = false;
        else
            // Slid shut: hidden at once, and no longer counted as open, so the next opening opens it for real.
            juce::SidePanel::showOrHide (false);
    }
    // A drag of the panel itself ends here: it slides open or shut by how far it went.
    juce::SidePanel::mouseUp (event);
}

} // namespace kolu
