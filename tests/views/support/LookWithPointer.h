#pragma once

#include "look/LookAndFeelOstra.h"

namespace kolu::test
{

/** The house look with the pointer wherever the test puts it: a headless run has none. */
class LookWithPointer : public LookAndFeelOstra
{
public:
    juce::Point<int> pointer{ -100, -100 };

protected:
    juce::Point<int> getMouseScreenPosition() const override { return pointer; }
};

} // namespace kolu::test
