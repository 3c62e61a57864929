#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::test
{

/** Runs the message loop briefly, so that asynchronous notifications (slider values, change messages,
    clicks) arrive. */
inline void deliverPendingMessages (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Clicks a button the way the framework does (through its message queue) and waits until its listeners
    have been told. Not for buttons whose click deletes them: call the listener directly there. */
inline bool click (juce::Button& button)
{
    bool clicked = false;
    auto previous = button.onClick;
    button.onClick = [&clicked, previous]
    {
        clicked = true;
        if (previous)
            previous();
    };
    button.triggerClick();
    for (int i = 0; i < 200 && !clicked; ++i)
        deliverPendingMessages (5);
    button.onClick = previous;
    return clicked;
}

/** A component painted as a grey and white checkerboard of 10-pixel squares, to show what a panel
    blurs. */
class Checkerboard : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff808080));
        for (int y = 0; y < getHeight(); y += 10)
            for (int x = (y / 10) % 2 == 0 ? 0 : 10; x < getWidth(); x += 20)
                g.fillRect (x, y, 10, 10);
    }
};

} // namespace kolu::test
