#pragma once

#include "look/LookAndFeelOstra.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The workflow's steps as a column of tabs on the left, each tab carrying its page and, inside its
    button, an overview of the step. Every change of the current tab goes to the listeners. */
class WorkflowTabbedComponent : public juce::TabbedComponent
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The current tab changed. [message thread] */
        virtual void tabChanged (int newIndex, int previousIndex) = 0;
    };

    WorkflowTabbedComponent();
    ~WorkflowTabbedComponent() override;

    /** Adds a tab whose button shows `overview` (may be null; the button owns it). An overview for an
        index that names no tab is deleted. [message thread] */
    void addTab (const juce::String& name, juce::Component* overview, juce::Component* page, bool deleteWhenNotNeeded,
                 int index);

    /** Sets the colour behind the column and the pages; does not repaint. [message thread] */
    void setTabsBackgroundColour (juce::Colour colour);

    /** Null and listeners already registered are ignored. [message thread] */
    void addListener (Listener* listener);
    /** [message thread] */
    void removeListener (Listener* listener);

    void paint (juce::Graphics& g) override;
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    juce::TabBarButton* createTabButton (const juce::String& tabName, int tabIndex) override;

    juce::Colour tabsBackgroundColour{ 0x00000000 };
    LookAndFeelOstra houseLookAndFeel;
    int tabDepthWithoutOverview = 200;
    int tabDepthWithOverview = 300;

private:
    void setColumnDepth (int depth);

    juce::ListenerList<Listener> listeners;
    int previousTabIndex = 0;
    int currentTabIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkflowTabbedComponent)
};

} // namespace kolu
