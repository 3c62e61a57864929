// The export overview's icon dragged out onto a second X client that acts as a file manager's drop
// target: it must receive a text/uri-list whose URI names the normalised file exactly.
#include "ExportOverview.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kolu::drag_out_window_test
{
namespace
{
/** A bare X window that speaks enough of the drag-and-drop protocol to accept a drop and read its list. */
class DropTarget
{
public:
    // Opens its own connection to the display named by the environment, so the drag source sees
    // this window as a separate X client, the way a file manager would be.
    DropTarget() : display (XOpenDisplay (nullptr))
    {
        // Atoms are interned with only_if_exists set to False, so each is created if the server
        // does not have it yet; the last one is only a name for the property the dropped data is
        // converted into.
        auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        aware = atom ("XdndAware");
        enter = atom ("XdndEnter");
        position = atom ("XdndPosition");
        status = atom ("XdndStatus");
        drop = atom ("XdndDrop");
        finished = atom ("XdndFinished");
        selection = atom ("XdndSelection");
        actionCopy = atom ("XdndActionCopy");
        uriList = atom ("text/uri-list");
        property = atom ("KOLU_DROPPED");

        XSetWindowAttributes attributes{};
        // Override-redirect keeps the window manager from moving or decorating the window, so it
        // stays a 200 by 200 square at x 400, which holds the drag's end point (500, 100).
        attributes.override_redirect = True;
        window = XCreateWindow (display, DefaultRootWindow (display), 400, 0, 200, 200, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect, &attributes);
        // XdndAware set to protocol version 5 marks the window as a drop target; a drag source
        // looks for this property on the window under the pointer before sending any message.
        const long version = 5;
        XChangeProperty (display, window, aware, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&version), 1);
        XSelectInput (display, window, PropertyChangeMask);
        XMapRaised (display, window);
        // The sync makes the window exist and be mapped before the test moves the pointer over it.
        XSync (display, False);
    }
    ~DropTarget()
    {
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void movePointer (int x, int y)
    {
        // XTest injects real pointer motion into the server (screen -1 is the current one), so the
        // drag code sees it as the user's input.
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XFlush (display);
    }
    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    }

    /** Answers the protocol messages waiting; true once the dropped list has been read. */
    bool handleEvents()
    {
        // Drains only the events already queued and never blocks, so the test can interleave it
        // with pumping the message loop.
        while (XPending (display) > 0)
        {
            XEvent event{};
            XNextEvent (display, &event);
            if (event.type == ClientMessage)
            {
                const auto& message = event.xclient;
                // The first long of every drag-and-drop client message is the source window; it is
                // kept so that reply can address it.
                source = static_cast<Window> (message.data.l[0]);
                // Each position is answered with a status that accepts the drop (second long 1)
                // and names the copy action; without an accepting status the source does not send
                // a drop.
                if (message.message_type == position)
                    reply (status, { static_cast<long> (window), 1, 0, 0, static_cast<long> (actionCopy) });
                else if (message.message_type == drop)
                    XConvertSelection (display, selection, uriList, property, window,
                                       static_cast<Time> (message.data.l[2]));
            }
            else if (event.type == SelectionNotify && event.xselection.property == property)
            {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, remaining = 0;
                unsigned char* data = nullptr;
                // The property is read whole and deleted in one call; with 8-bit data, items
                // counts bytes, which is why it serves as the string length below.
                XGetWindowProperty (display, window, property, 0, 65536, True, AnyPropertyType, &type, &format, &items,
                                    &remaining, &data);
                if (data != nullptr)
                {
                    received = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (items));
                    XFree (data);
                }
                // Finished tells the source the drop was accepted and copied, ending the drag.
                reply (finished, { static_cast<long> (window), 1, static_cast<long> (actionCopy), 0, 0 });
                return true;
            }
        }
        return false;
    }

    juce::String received;

private:
    // Sends a 32-bit client message to the remembered source window, putting the values into
    // data.l in order; each call here passes five.
    void reply (Atom type, std::initializer_list<long> values)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (const auto v : values)
            event.xclient.data.l[i++] = v;
        XSendEvent (display, source, False, NoEventMask, &event);
        XFlush (display);
    }

    Display* display;
    Window window = 0, source = 0;
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList, property;
};

TEST (DragOut, TheFileManagerReceivesTheNormalisedFilesUri)
{
    juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // The space and '#' must be percent-encoded in the URI, so comparing the decoded local file
    // with this one checks the encoding exactly.
    const auto normalised = folder.getChildFile ("normalised take #1.wav");
    normalised.replaceWithText ("audio");

    DropTarget target;
    ExportOverview overview;
    overview.dragIcon.filePath = normalised.getFullPathName();
    // Only with clicks intercepted does the overview itself, and not a child, receive the press in
    // its lower half.
    overview.setInterceptsMouseClicks (true, true);
    test::TestWindow window (overview, 163, 118);
    ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 163; }));

    // 100 pixels down lies in the overview's lower half, below the hint, where its own handler
    // takes the press.
    const auto start = overview.getScreenPosition() + juce::Point<int> (20, 100);
    target.movePointer (start.x, start.y);
    test::TestWindow::pumpMessages (100);
    target.button (true);
    test::TestWindow::pumpMessages (200);
    // Forty steps from the start to (500, 100); step 20, for example, is halfway. Position
    // messages are answered as they arrive.
    for (int step = 1; step <= 40; ++step)
    {
        target.movePointer (start.x + (500 - start.x) * step / 40, start.y + (100 - start.y) * step / 40);
        test::TestWindow::pumpMessages (30);
        target.handleEvents();
    }
    target.button (false);
    bool dropped = false;
    // Up to 200 rounds of 10 ms for the drop to come in after the release.
    for (int i = 0; i < 200 && !dropped; ++i)
    {
        test::TestWindow::pumpMessages (10);
        dropped = target.handleEvents();
    }
    ASSERT_TRUE (dropped) << "no drop arrived";
    // A uri-list may hold several lines; only the first is checked.
    const auto uri = juce::StringArray::fromLines (target.received.trim())[0].trim();
    EXPECT_TRUE (uri.startsWith ("file://")) << uri;
    EXPECT_EQ (juce::URL (uri).getLocalFile(), normalised) << uri;
    folder.deleteRecursively();
}

} // namespace
} // namespace kolu::drag_out_window_test
