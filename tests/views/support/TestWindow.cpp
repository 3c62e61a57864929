/*
 * Shows a component as a top-level window of its own on the X display and reads back what the
 * server shows of it. The constructor puts the component on the desktop. waitUntil pumps the
 * message loop in 20 ms steps and tests a condition against pixels read through a separate display
 * connection. The destructor takes the window off the desktop and pumps once more, so that its
 * closing is handled before the component is used again.
 */
#include "support/TestWindow.h"

#include "../../support/XImagePicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kolu::test
{
namespace
{
// Without a window manager some of the hints the framework sets name atoms that do not exist; the default
// handler of the X library would end the process over them. The framework installs its own handler only in
// a standalone application.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

TestWindow::TestWindow (juce::Component& contentToShow, int width, int height) : content (contentToShow)
{
    const auto* displayName = std::getenv ("DISPLAY");
    // An empty DISPLAY is refused just like a missing one.
    if (displayName == nullptr || *displayName == 0)
        throw std::runtime_error ("Window tests need a display: run them through ctest, scripts/test.sh or xvfb-run");

    // The handler is installed before addToDesktop, so that it already covers the hints set while
    // the peer is created.
    XSetErrorHandler (ignoreXError);
    content.setBounds (40, 40, width, height);
    // Style flags of 0 give a window without a title bar or border, so the read-back pixels are
    // exactly the component's.
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (false);
}

TestWindow::~TestWindow()
{
    content.setVisible (false);
    content.removeFromDesktop();
    // Lets the messages that tear down the peer run before the destructor returns.
    pumpMessages (20);
}

void TestWindow::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool TestWindow::waitUntil (const std::function<bool (const juce::Image&)>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pumpMessages (20);
        const auto* peer = content.getPeer();
        // The condition is only tried once a peer exists and the component is showing; until then
        // readPixels would give an invalid image.
        if (peer != nullptr && content.isShowing() && condition (readPixels()))
            return true;
    }
    return false;
}

bool TestWindow::waitUntilSized (int width, int height)
{
    return waitUntil (
        [this, width, height] (const juce::Image& pixels)
        {
            return pixels.getWidth() == width && pixels.getHeight() == height && content.getWidth() == width &&
                   content.getHeight() == height;
        });
}

juce::Image TestWindow::readPixels() const
{
    const auto* peer = content.getPeer();
    if (peer == nullptr)
        return {};

    // Each read opens its own connection, and the unique_ptr closes it on every return path below.
    const std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    if (display == nullptr)
        return {};

    const auto window = reinterpret_cast<Window> (peer->getNativeHandle());
    XWindowAttributes attributes{};
    // An unmapped window yields an empty image rather than a failed XGetImage.
    if (XGetWindowAttributes (display.get(), window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    auto* xImage = XGetImage (display.get(), window, 0, 0, static_cast<unsigned> (attributes.width),
                              static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    auto image = pictureOf (*xImage);
    // The XImage is freed as soon as pictureOf has built the juce::Image from it.
    XDestroyImage (xImage);
    return image;
}

} // namespace kolu::test
