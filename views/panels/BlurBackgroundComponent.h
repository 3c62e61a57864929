#pragma once

#include "panels/BackgroundBlur.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kolu
{

/** The base of every panel laid over a window: it covers its parent, shows a blurred, violet-tinted
    picture of what lies under it, and tells its listeners when it opens and closes, so that the window
    can grow to the panel's minimum size while it is shown. Hidden until show(). */
class BlurBackgroundComponent : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The panel has just been shown (true) or closed (false). [message thread] */
        virtual void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) = 0;
    };

    BlurBackgroundComponent();
    ~BlurBackgroundComponent() override;

    /** Registers a listener; a null one or one already registered is ignored. [message thread] */
    void addListener (Listener* listener);

    /** Tells the listeners, covers the parent, takes the blurred snapshot and becomes visible. A listener
        may delete the panel while it is told; the rest of the opening is then skipped. [message thread] */
    void show();

    /** Hides the panel, then tells the listeners. [message thread] */
    void close();

    /** Retakes the blurred snapshot of the parent and repaints. [message thread] */
    void getBackground();

    /** Draws the blurred snapshot over the panel and the violet tint over it; panels call this first in
        their paint. [message thread] */
    void fillBackground (juce::Graphics& g);

    /** Fills a band of the given height across the middle of the panel, deep violet at its top left to violet
        at its bottom right, and returns its top; the dialogue panels draw on it. [message thread] */
    int fillMiddleBand (juce::Graphics& g, int bandHeight);

    /** The blurred snapshot, empty without a parent. [message thread] */
    const juce::Image& getBackgroundImage() const noexcept { return background; }

    void resized() override;

    /** The smallest size of the owner while the panel is shown; set before show(). */
    int minimumWidth = 0;
    int minimumHeight = 0;

    /** The owner's size when the panel opened; written and read by the listener. */
    int savedWidth = 0;
    int savedHeight = 0;

private:
    /** Calls the listeners, newest first; false when the panel was deleted during a call. */
    bool notifyListeners (bool visible);

    juce::Image background;
    BackgroundBlur blur;
    std::vector<Listener*> listeners;
    bool backgroundTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlurBackgroundComponent)
};

} // namespace kolu
