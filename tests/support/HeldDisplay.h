#pragma once

// Xlib's Display, declared without Xlib.h, whose macros (None, Bool) clash with the test framework's names.
struct _XDisplay;

namespace kolu::test
{

/** The window tests' own connection to the X server, opened before main and held until the process ends.

    An X server started without -noreset (xvfb-run's default) resets whenever its last client goes away, and
    a connection attempted meanwhile is refused. Window tests running one after another, or side by side on
    one shared server, would then now and again find no display: the framework would be left without one and
    the first window would crash. Opening this connection with retries before anything else, and keeping it,
    lets the framework's own connection find the server ready and keeps it from resetting under the tests.

    Null when no server could be reached (an error is printed). [message thread] */
_XDisplay* heldDisplay() noexcept;

} // namespace kolu::test
