/*
 * Builds the workflow's tab column on a TabbedComponent with tabs at the left. createTabButton
 * supplies WorkflowTabButtons with their icons, addTab hands each button its overview and widens
 * the column to make room, and currentTabChanged passes every change of tab to the listeners
 * together with the tab it left. The look-and-feel is a member, so it is installed in the
 * constructor and removed in the destructor.
 */
#include "WorkflowTabbedComponent.h"

#include "WorkflowTabButton.h"

#include <memory>

namespace kolu
{

WorkflowTabbedComponent::WorkflowTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft)
{
    setColumnDepth (tabDepthWithoutOverview);
    getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::transparentWhite);
    getTabbedButtonBar().setColour (juce::TabbedButtonBar::frontOutlineColourId, juce::Colours::transparentWhite);
    setLookAndFeel (&houseLookAndFeel);
}

// Detaches the look-and-feel before the member holding it is destroyed, so the component never
// points at a destroyed one.
WorkflowTabbedComponent::~WorkflowTabbedComponent() { setLookAndFeel (nullptr); }

void WorkflowTabbedComponent::setColumnDepth (int depth)
{
    setTabBarDepth (depth);
    auto& bar = getTabbedButtonBar();
    // Sets the bar's width to the depth and its height to the component's at once, keeping its
    // position.
    bar.setBounds (bar.getX(), bar.getY(), depth, getHeight());
}

void WorkflowTabbedComponent::addTab (const juce::String& name, juce::Component* overview, juce::Component* page,
                                      bool deleteWhenNotNeeded, int index)
{
    // Owned from here on, so that no path leaves it behind.
    std::unique_ptr<juce::Component> ownedOverview (overview);

    juce::TabbedComponent::addTab (name, juce::Colours::transparentWhite, page, deleteWhenNotNeeded, index);
    if (ownedOverview == nullptr)
        return;

    WorkflowTabButton* button = nullptr;
    // With index -1 the base class appends the tab, but no button is looked up, so its overview is
    // deleted on return.
    if (index >= 0 && index < getNumTabs())
        button = dynamic_cast<WorkflowTabButton*> (getTabbedButtonBar().getTabButton (index));

    // The column widens to tabDepthWithOverview, 200 to 300 with the defaults, at the first
    // overview and never narrows; this happens even when the button lookup failed.
    if (getTabBarDepth() < tabDepthWithOverview)
        setColumnDepth (tabDepthWithOverview);

    if (button == nullptr)
        return;

    // From here the button owns the overview; its resized places it in the button's right part.
    auto* shown = ownedOverview.release();
    button->setExtraComponent (shown, juce::TabBarButton::afterText);
    shown->setVisible (true);
    button->resized();

    // The overview's children take their own clicks; presses anywhere in it reach the button.
    shown->setInterceptsMouseClicks (false, true);
    // Events from nested children are forwarded too, so a press on a child both acts on the child
    // and selects the tab.
    shown->addMouseListener (button, true);
}

void WorkflowTabbedComponent::setTabsBackgroundColour (juce::Colour colour)
{
    tabsBackgroundColour = colour;
    getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabTextColourId, colour);
    getTabbedButtonBar().setColour (juce::TabbedButtonBar::frontTextColourId, colour);
    setColour (juce::TabbedComponent::outlineColourId, colour);
    setColour (juce::TabbedComponent::backgroundColourId, colour);
}

void WorkflowTabbedComponent::addListener (Listener* listener)
{
    if (listener != nullptr && !listeners.contains (listener))
        listeners.add (listener);
}

void WorkflowTabbedComponent::removeListener (Listener* listener) { listeners.remove (listener); }

void WorkflowTabbedComponent::paint (juce::Graphics& g)
{
    g.fillAll (tabsBackgroundColour);
    g.setColour (juce::Colour (0xff59516e));
    // The column, less a 16-pixel strip at its right, gets its own fill; everything else shows the
    // background colour.
    g.fillRect (0, 0, getTabbedButtonBar().getWidth() - 16, getHeight());
}

void WorkflowTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    currentTabIndex = newCurrentTabIndex;
    const int previous = previousTabIndex;
    const int current = currentTabIndex;
    // If a listener deletes this component, the checker stops the loop and the return avoids
    // touching its members.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [current, previous] (Listener& l) { l.tabChanged (current, previous); });
    if (checker.shouldBailOut())
        return;
    // previousTabIndex moves only after every listener has run, so all see the same pair: a move
    // from 0 to 2 sends (2, 0), a later move to 1 sends (1, 2).
    previousTabIndex = newCurrentTabIndex;
}

juce::TabBarButton* WorkflowTabbedComponent::createTabButton (const juce::String& tabName, int)
{
    auto* button = new WorkflowTabButton (tabName, getTabbedButtonBar());
    button->icon = WorkflowTabButton::iconForName (tabName);
    return button;
}

} // namespace kolu
