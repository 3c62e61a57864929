#include "support/HeldDisplay.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kolu::test
{
namespace
{
Display* openWithRetries() noexcept
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;

    // A reset takes a few milliseconds; a loaded machine may need much longer.
    constexpr int attempts = 400;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (auto* display = XOpenDisplay (nullptr))
            return display;
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }
    std::fprintf (stderr, "The X display %s could not be opened\n", std::getenv ("DISPLAY"));
    return nullptr;
}

// Opened during static initialisation, before main starts the framework. Never closed: the server must
// not reset while the framework is still tearing its windows down at the end of the process.
Display* const held = openWithRetries();
} // namespace

Display* heldDisplay() noexcept { return held; }

} // namespace kolu::test
