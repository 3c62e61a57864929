/*
 * Starts an Xvfb server as a child process, learns its display number through a pipe, and opens
 * one Xlib connection that every later call uses. Pointer motion and button events go through
 * XTest, with an XSync after each one so that they reach the server in order before the call
 * returns. Window lookup walks only the root window's direct children, and grabs read the root
 * window's pixels. The destructor closes the connection before it stops the server. waitUntil is
 * static and polls a condition without touching the display.
 */
#include "VirtualDisplay.h"
#include "support/XImagePicture.h"
#include "support/XTestKeys.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kolu::test
{
namespace
{
// Requests naming a window that has just gone are answered with errors; the default handler would end the test.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

/** Reads the display number Xvfb writes to its -displayfd once it listens. */
std::string readDisplayNumber (int fd)
{
    // Digits are gathered one byte at a time and returned only once the newline arrives. A partial
    // number is never returned: on a timeout or end of input the result is empty.
    std::string number;
    // The 20 s deadline bounds the whole read, and each poll waits at most 100 ms, so the loop
    // checks the deadline at least that often.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd waiting{ fd, POLLIN, 0 };
        if (poll (&waiting, 1, 100) <= 0)
            continue;
        char c = 0;
        // End of file or an error ends the wait at once. This happens when Xvfb exits, because no
        // other process holds the write end open.
        if (read (fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return number;
        number += c;
    }
    return {};
}
} // namespace

// If anything fails after the spawn, the constructor stops the server itself. The destructor never
// runs for an object whose constructor threw.
VirtualDisplay::VirtualDisplay (int width, int height)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        throw std::runtime_error ("no pipe for the X server");

    const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    // The child inherits the write end under the same number, so its number is passed as text for
    // -displayfd.
    const auto fd = std::to_string (pipeEnds[1]);
    std::vector<std::string> arguments{
        "Xvfb", "-displayfd", fd, "-screen", "0", screen, "-noreset", "-nolisten", "tcp"
    };
    // The char pointers point into `arguments`, which must stay alive until posix_spawnp has
    // copied them.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Closing the read end in the child and sending the server's stderr to /dev/null leave only
    // the write end shared with the server.
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp (&server, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent drops its write end before reading. Otherwise a server that died without writing
    // would leave the read waiting until the deadline instead of seeing end of file.
    close (pipeEnds[1]);
    const auto number = spawned == 0 ? readDisplayNumber (pipeEnds[0]) : std::string();
    close (pipeEnds[0]);
    if (number.empty())
    {
        if (spawned == 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
        throw std::runtime_error ("the virtual X server did not start");
    }
    name = ":" + number;

    // The handler is process-wide and is set before the first connection, so errors on windows
    // that have gone are swallowed from the start.
    XSetErrorHandler (ignoreXError);
    display = XOpenDisplay (name.c_str());
    if (display == nullptr)
        throw std::runtime_error ("cannot connect to the virtual X server " + name);
    for (const char* atom :
         { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
        XInternAtom (display, atom, False);
    // XSync makes the server create the atoms before the constructor returns, that is, before any
    // program can connect.
    XSync (display, False);
}

VirtualDisplay::~VirtualDisplay()
{
    // The connection is closed first and the server is stopped after it. server stays at -1 when
    // no pid was recorded.
    if (display != nullptr)
        XCloseDisplay (display);
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}

void VirtualDisplay::movePointer (juce::Point<int> where)
{
    // A screen number of -1 moves the pointer on the current screen. The coordinates are screen
    // coordinates, not window ones.
    XTestFakeMotionEvent (display, -1, where.x, where.y, CurrentTime);
    XSync (display, False);
}

void VirtualDisplay::click (juce::Point<int> where)
{
    movePointer (where);
    // Pauses let the program see the pointer arrive before the button, as with a hand on a mouse.
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    // Button 1 is pressed and released as two events, each flushed with XSync.
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
}

void VirtualDisplay::press (unsigned long keySymbol, bool withControl)
{
    // sendKey does the key press itself. The 5 ms pause spaces the keys so that a string typed by
    // type arrives one key at a time.
    sendKey (display, keySymbol, withControl);
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

void VirtualDisplay::type (const juce::String& text)
{
    for (const auto c : text)
    {
        const auto symbol = keySymbolFor (c);
        // An unmappable character throws before it is pressed, but the characters before it have
        // already been typed.
        if (symbol == NoSymbol)
            throw std::runtime_error ("cannot type " + juce::String::charToString (c).toStdString());
        press (symbol);
    }
}

Window VirtualDisplay::findWindow (const juce::String& title) const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Only the root's direct children are searched, so a window nested inside a frame or a parent
    // is not found. A failed query yields 0.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes{};
        // Unmapped or hidden windows are skipped, so a closed window whose title is still set
        // never matches.
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        // The name is read raw: the framework sets it as UTF-8, which XFetchName refuses.
        XTextProperty property{};
        if (XGetWMName (display, children[i], &property) != 0 && property.value != nullptr)
        {
            // nitems gives the length, so the name is not read as a terminated string.
            if (title == juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value),
                                                 static_cast<int> (property.nitems)))
                found = children[i];
            XFree (property.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

juce::Rectangle<int> VirtualDisplay::getScreenArea (Window window) const
{
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The window's origin (0, 0) is translated into root coordinates. The width and height come
    // from the attributes and leave out any border.
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image VirtualDisplay::grab (juce::Rectangle<int> area) const
{
    const auto screen = juce::Rectangle<int> (0, 0, DisplayWidth (display, DefaultScreen (display)),
                                              DisplayHeight (display, DefaultScreen (display)));
    // The area is clipped to the screen first. For example, (-10, -10, 20, 20) becomes (0, 0, 10,
    // 10).
    area = area.getIntersection (screen);
    // The image is cleared and is at least 1×1. An area wholly off screen, or a failed XGetImage,
    // returns this blank image rather than nothing.
    juce::Image image (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
    if (area.isEmpty())
        return image;
    auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                              static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()),
                              AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return image;
    // pictureOf converts the XImage, and the XImage is then destroyed because the juce::Image
    // holds its own pixels.
    image = test::pictureOf (*pixels);
    XDestroyImage (pixels);
    return image;
}

void VirtualDisplay::requestClose (Window window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // The message has the form a window manager sends for its close button: WM_PROTOCOLS carrying
    // WM_DELETE_WINDOW in its first long. format 32 is what makes data.l the field that is read.
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask and propagation off, the event goes straight to the client that selected
    // events on the window.
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
}

bool VirtualDisplay::waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        // After the deadline the condition is checked once more, so a state reached during the
        // last 20 ms sleep still counts as success.
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

} // namespace kolu::test
