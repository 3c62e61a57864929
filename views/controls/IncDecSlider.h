#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kolu
{

/** Told when an IncDecSlider's value changed; the owner tells its sliders apart by the pointer. */
class IncDecSliderListener
{
public:
    virtual ~IncDecSliderListener() = default;

    /** [message thread] */
    virtual void incDecChanged (juce::Component* slider) = 0;
};

/** A number box between a "-" and a "+" button, with typed entry, a step and two bounds. A value beyond a
    bound becomes the bound (clampToRange) or the off value, shown as "OFF": ±infinity for float, 0 for
    int. Used with T = float and T = int. */
template <typename T>
class IncDecSlider : public juce::Component, public juce::TextEditor::Listener, public juce::Button::Listener
{
public:
    IncDecSlider();
    ~IncDecSlider() override;

    /** Applies the bounds, shows the value and tells the listeners when it changed. [message thread] */
    void setValue (T newValue);

    /** Shows the current value in the box. [message thread] */
    void setTextEditor();

    /** Registers a listener; a null one or one already registered is ignored. [message thread] */
    void addListener (IncDecSliderListener* listener);

    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor& typedInto) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& typedInto) override;
    void textEditorFocusLost (juce::TextEditor& typedInto) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor editor;
    juce::TextButton plusButton{ "+" };
    juce::TextButton minusButton{ "-" };

    T value = 0;
    T step = 1;
    T maximum = 0;
    T minimum = -100;
    bool clampToRange = false;

private:
    /** Takes typed text: a finite number within T's reach is applied, anything else restores the box. */
    void applyTypedText();

    /** The value x becomes within the bounds, worked out in double so that no conversion overflows. */
    T bounded (double x) const;

    std::vector<IncDecSliderListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IncDecSlider)
};

extern template class IncDecSlider<float>;
extern template class IncDecSlider<int>;

} // namespace kolu
