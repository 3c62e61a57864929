#pragma once

#include "panels/ErrorWindow.h"

namespace kolu::ErrorPanel
{

/** Shows the error panel with this text once: a panel already open only takes a changed text and repaints,
    so a window that reports the same error on every refresh neither retakes its blurred picture (with the
    panel in it) nor makes its listeners save the grown window size again. [message thread] */
void showOnce (ErrorWindow& panel, const juce::String& message);

} // namespace kolu::ErrorPanel
