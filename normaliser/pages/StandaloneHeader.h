#pragma once

#include "display/Title.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The white strip above the workflow: company logo, help button and expand/collapse button. */
class StandaloneHeader : public juce::Component, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The expand button was pressed; true when the view is now expanded. [message thread] */
        virtual void expandCallback (bool expanded) = 0;
        /** The help button was pressed. [message thread] */
        virtual void helpCallback() = 0;
    };

    StandaloneHeader();
    ~StandaloneHeader() override;

    /** Null and listeners already registered are ignored. [message thread] */
    void addListener (Listener* listener);
    /** [message thread] */
    void removeListener (Listener* listener);

    /** Sets the expanded state without telling the listeners; the button's icon follows. [message thread] */
    void setExpanded (bool shouldBeExpanded);
    bool isExpanded() const noexcept { return expanded; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    Title title;
    juce::ShapeButton helpButton;
    juce::ShapeButton expandButton;

private:
    void showExpandedIcon();

    juce::ListenerList<Listener> listeners;
    bool expanded = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneHeader)
};

} // namespace kolu
