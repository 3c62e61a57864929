#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kolu
{

/** The one-line box in which an offline instance takes the start offset of the selection, in samples: up to ten
    digits, a small caption at the top left and a "go" button at the right.

    One action applies the number: it calls callback and then moves the keyboard focus out of the box. Return and
    the go button always run it; a loss of keyboard focus runs it only when the text changed since it last ran,
    so that the owner taking the focus away as the pointer leaves does not apply the offset again and again.
    "input value" is shown while the box is empty and not focused; it is never the box's text, so the owner never
    reads it as a number and typing is never refused for it. */
class TimeEditor : public juce::TextEditor
{
public:
    /** [message thread] */
    TimeEditor();
    ~TimeEditor() override;

    /** Takes the keyboard focus with the caret at the start, once until the owner clears caretShown. [message
        thread] */
    void showCaret();

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int maxDigits = 10;

    std::function<void()> callback;
    juce::String caption;
    juce::ShapeButton goButton;
    bool caretShown = false;

private:
    void apply();

    juce::String textAtLastAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeEditor)
};

} // namespace kolu
