#pragma once

#include <juce_core/juce_core.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>

namespace kolu::test
{

/** The key symbol that types a character: letters, digits and the punctuation of file paths; NoSymbol for any
    other. */
inline KeySym keySymbolFor (juce::juce_wchar c)
{
    switch (c)
    {
        case '/':
            return XK_slash;
        case '.':
            return XK_period;
        case '-':
            return XK_minus;
        case '_':
            return XK_underscore;
        case ' ':
            return XK_space;
        default:
        {
            const char ascii[2] = { static_cast<char> (c), 0 };
            return c < 128 ? XStringToKeysym (ascii) : NoSymbol;
        }
    }
}

/** Presses and releases one key at the X server as if typed (XTest), with Control held when asked, and Shift when
    the symbol is on the key's second level (upper case, '_', ':'). Throws std::runtime_error for a symbol no key
    gives. */
inline void sendKey (Display* display, KeySym symbol, bool withControl = false)
{
    const auto control = XKeysymToKeycode (display, XK_Control_L);
    const auto shift = XKeysymToKeycode (display, XK_Shift_L);
    const auto code = symbol == NoSymbol ? 0 : XKeysymToKeycode (display, symbol);
    if (code == 0)
        throw std::runtime_error ("no key for symbol " + std::to_string (symbol));
    const bool needsShift = XkbKeycodeToKeysym (display, code, 0, 0) != symbol;
    const auto key = [display] (unsigned int keyCode, bool down)
    {
        XTestFakeKeyEvent (display, keyCode, down ? True : False, CurrentTime);
        XSync (display, False);
    };
    if (withControl)
        key (control, true);
    if (needsShift)
        key (shift, true);
    key (code, true);
    key (code, false);
    if (needsShift)
        key (shift, false);
    if (withControl)
        key (control, false);
}

} // namespace kolu::test
