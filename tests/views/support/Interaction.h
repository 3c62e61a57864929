#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kolu::test
{

/** Runs the message loop for a while, for work that is not a message (a file list read on its own thread). */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Delivers every message posted so far (slider values, change messages, clicks): the queue is first in,
    first out, so once a marker posted now has run, so has everything before it. */
inline void deliverPendingMessages()
{
    const auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!*delivered && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (5);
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
    deliverPendingMessages();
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
