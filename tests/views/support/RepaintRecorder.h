#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::test
{

/** Records the areas a headless window asks to have repainted. Installed as the top-level component's cached
    image, it receives every repaint of the component and its children, which the framework hands up to the
    top; the window then paints nothing. The component must not render through OpenGL (which installs a cached
    image of its own) and must be visible, or the framework drops the requests. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on the component, which owns it from then on. [message thread] */
    static RepaintRecorder& installOn (juce::Component& top)
    {
        auto* recorder = new RepaintRecorder (top);
        top.setCachedComponentImage (recorder);
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (top.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    /** Whether any recorded area overlaps the component's bounds, in the top-level component's coordinates. */
    bool touches (const juce::Component& part) const
    {
        return areas.intersects (top.getLocalArea (part.getParentComponent(), part.getBounds()));
    }

    juce::RectangleList<int> areas;

private:
    explicit RepaintRecorder (juce::Component& topToWatch) : top (topToWatch) {}

    juce::Component& top;
};

} // namespace kolu::test
