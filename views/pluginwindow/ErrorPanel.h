#pragma once

#include "panels/ErrorWindow.h"

#include <exception>
#include <stdexcept>

namespace kolu::ErrorPanel
{

/** Shows the error panel with this text once: a panel already open only takes a changed text and repaints,
    so a window that reports the same error on every refresh neither retakes its blurred picture (with the
    panel in it) nor makes its listeners save the grown window size again. [message thread] */
void showOnce (ErrorWindow& panel, const juce::String& message);

/** Runs a plug-in window's callback and hands whatever it throws to the processor's error record (anything but a
    standard exception as "Unkown issue"), so that the window's next refresh shows it in the error panel: nothing
    thrown leaves a framework callback. [message thread] */
template <typename Processor, typename Body>
void reportingFailures (Processor& processor, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        processor.NotifyException (error);
    }
    catch (...)
    {
        processor.NotifyException (std::runtime_error ("Unkown issue"));
    }
}

} // namespace kolu::ErrorPanel
