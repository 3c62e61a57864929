#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** One step's tab: icon, name in capitals and the step's overview on the right; the current step gets a
    gradient outline and an arrow towards its page, a disabled step a grey veil. A press anywhere on an
    enabled button, its overview included, makes its step current. */
class WorkflowTabButton : public juce::TabBarButton
{
public:
    WorkflowTabButton (const juce::String& name, juce::TabbedButtonBar& bar);
    ~WorkflowTabButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    int getBestTabLength (int depth) override;

    /** The icon for a step name, compared lower-cased; empty for other names. [any thread] */
    static juce::Path iconForName (const juce::String& name);

    juce::Path icon;
    int rightMargin = 17;
    float titleFontHeight = 14.0f;

private:
    bool isCurrentTab() const;
    bool isEnabledWithParents() const;
    int indexInBar() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkflowTabButton)
};

} // namespace kolu
