#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::test
{

/** A left-button mouse event at a point of the component, for calling its mouse handlers directly. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, 1, position != downPosition);
}

} // namespace kolu::test
