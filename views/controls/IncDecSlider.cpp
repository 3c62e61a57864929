/*
 * A number control for float and int with a minus button, a text box and a plus button. Typed
 * text, Return, focus loss and the buttons all pass their value through bounded and setValue. A
 * value outside the range is either clamped or becomes the off value, which is infinity for float
 * and 0 for int and shows as "OFF". Listeners hear only real changes.
 */
#include "controls/IncDecSlider.h"

#include "controls/TypedNumber.h"
#include "look/Fonts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kolu
{

namespace
{
const juce::String offValueText ("OFF");
} // namespace

template <typename T>
IncDecSlider<T>::IncDecSlider()
{
    addAndMakeVisible (editor);
    addAndMakeVisible (plusButton);
    addAndMakeVisible (minusButton);
    plusButton.setEnabled (true);
    minusButton.setEnabled (true);

    editor.setJustification (juce::Justification::centred);
    // A length of 0 sets no limit; only digits, the minus sign and the dot can be typed.
    editor.setInputRestrictions (0, "-.01234567890");
    editor.setFont (Fonts::OpenSans.withHeight (20.0f));

    editor.addListener (this);
    plusButton.addListener (this);
    minusButton.addListener (this);
}

template <typename T>
IncDecSlider<T>::~IncDecSlider() = default;

template <typename T>
T IncDecSlider<T>::bounded (double x) const
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (x > static_cast<double> (maximum))
            return clampToRange ? maximum : std::numeric_limits<T>::infinity();
        if (x < static_cast<double> (minimum))
            return clampToRange ? minimum : -std::numeric_limits<T>::infinity();
        return static_cast<T> (x);
    }
    else
    {
        if (x > static_cast<double> (maximum))
            return clampToRange ? maximum : 0;
        if (x < static_cast<double> (minimum))
            return clampToRange ? minimum : 0;
        return static_cast<T> (x);
    }
}

template <typename T>
void IncDecSlider<T>::setValue (T newValue)
{
    const T old = value;
    value = bounded (static_cast<double> (newValue));
    setTextEditor();

    bool changed = value != old;
    if constexpr (std::is_floating_point_v<T>)
        changed = changed || std::isnan (value) || std::isnan (old);
    if (!changed)
        return;

    const juce::Component::SafePointer<IncDecSlider> self (this);
    // Listeners are called from last to first. A listener may delete the slider, so the loop stops
    // as soon as the slider is gone.
    for (auto i = static_cast<int> (listeners.size()) - 1; i >= 0; --i)
    {
        listeners[static_cast<size_t> (i)]->incDecChanged (this);
        if (self == nullptr)
            return;
    }
}

template <typename T>
void IncDecSlider<T>::setTextEditor()
{
    // Float shows one decimal, so 3 becomes "3.0"; infinities of either sign show "OFF", and for
    // int 0 does.
    if constexpr (std::is_floating_point_v<T>)
        editor.setText (std::isinf (value) ? offValueText : juce::String (value, 1), true);
    else
        editor.setText (value == 0 ? offValueText : juce::String (value), true);
}

template <typename T>
void IncDecSlider<T>::addListener (IncDecSliderListener* listener)
{
    // A null listener or one already added is ignored.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

template <typename T>
void IncDecSlider<T>::applyTypedText()
{
    const auto number = parseTypedNumber (editor.getText());
    // Text that is no number, or a number beyond float's largest, puts the current value's text
    // back.
    if (!number.has_value() || std::abs (*number) > static_cast<double> (std::numeric_limits<float>::max()))
    {
        setTextEditor();
        return;
    }

    if constexpr (std::is_floating_point_v<T>)
    {
        setValue (static_cast<T> (*number));
    }
    else
    {
        // Whole numbers only; the bounds are applied before the conversion, so that a number beyond
        // int's reach ("99999999999") is never converted.
        setValue (bounded (std::trunc (*number)));
    }
}

template <typename T>
void IncDecSlider<T>::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Listeners may delete the slider during applyTypedText, so the focus is dropped only if it is
    // still there.
    const juce::Component::SafePointer<IncDecSlider> self (this);
    applyTypedText();
    if (self != nullptr)
        juce::Component::unfocusAllComponents();
}

template <typename T>
void IncDecSlider<T>::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Escape drops the typed text and shows the current value again.
    setTextEditor();
    juce::Component::unfocusAllComponents();
}

template <typename T>
void IncDecSlider<T>::textEditorFocusLost (juce::TextEditor&)
{
    // Leaving the box commits the text just as Return does.
    applyTypedText();
}

template <typename T>
void IncDecSlider<T>::buttonClicked (juce::Button* button)
{
    // Beyond int's reach the sum is worked out in double and bounded like any other value.
    const auto next = button == &plusButton ? static_cast<double> (value) + static_cast<double> (step)
                                            : static_cast<double> (value) - static_cast<double> (step);
    if constexpr (std::is_floating_point_v<T>)
        setValue (static_cast<T> (next));
    else
        setValue (bounded (next));
}

template <typename T>
void IncDecSlider<T>::resized()
{
    // A width of 100 gives three parts of 33 pixels and leaves 1 pixel at the right.
    const int third = getWidth() / 3;
    minusButton.setBounds (0, 0, third, getHeight());
    editor.setBounds (third, 0, third, getHeight());
    plusButton.setBounds (2 * third, 0, third, getHeight());
}

// Only float and int are compiled, so only they can be used.
template class IncDecSlider<float>;
template class IncDecSlider<int>;

} // namespace kolu
