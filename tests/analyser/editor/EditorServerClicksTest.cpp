// The analyser's menu clicked through the X server, as a user's pointer does it in a host whose idle calls run the
// event loop: each click made with the server's test extension, and right after its release the window's connection
// waits for a reply, as the framework's own pointer polling does while the side panel listens to every click. The
// reply reads the release into the X library's queue, where the connection's socket no longer shows it.
#include "EditorTestSupport.h"
#include "support/TestWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace juce
{
// The framework's own step of its event loop, which a plug-in host's idle calls run (juce_LinuxMessageThread.h).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kolu::editor_server_clicks_test
{
namespace
{
/** What a host's idle call does for the plug-in's window (jalv: 30 times a second): the framework handles what is
    waiting, then the host sleeps until its next idle call. */
void hostIdle()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    juce::Thread::sleep (33);
}

class ServerClicks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        editor = test::openEditor (fed.processor);
        window = std::make_unique<test::TestWindow> (*editor, editor->getWidth(), editor->getHeight());
        ASSERT_NE (pointer, nullptr) << "no X display";
        ASSERT_TRUE (window->waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() > 0; }));
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    }

    /** A click at the middle of a component through the server: the press as usual, then the release sent to the
        window's connection and read from it by a reply before the framework looked at the socket. Pressed, the
        window shows no tooltip, whose new window would wake the framework: the release waits for the next click. */
    void clickThroughServer (juce::Component& target)
    {
        const auto centre = target.getScreenBounds().getCentre();
        XTestFakeMotionEvent (pointer.get(), -1, centre.x, centre.y, CurrentTime);
        XSync (pointer.get(), False);
        test::TestWindow::pumpMessages (50);

        XTestFakeButtonEvent (pointer.get(), 1, True, CurrentTime);
        XSync (pointer.get(), False);
        ASSERT_TRUE (withinIdleCalls (60, [] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }))
            << "the press did not arrive";
        // The press has been painted and the window is still: nothing else comes from the server now.
        for (int call = 0; call < 6; ++call)
            hostIdle();

        XTestFakeButtonEvent (pointer.get(), 1, False, CurrentTime);
        // Once the server has handled it, it has sent the release to the window's connection, ahead of any reply.
        XSync (pointer.get(), False);
        // The framework asks the server where the pointer is, as it does every 100 ms for a global mouse listener.
        juce::ignoreUnused (juce::Desktop::getMousePosition());
    }

    /** Runs host idle calls until the condition holds, at most the given number. */
    static bool withinIdleCalls (int calls, const std::function<bool()>& condition)
    {
        for (int call = 0; call < calls && !condition(); ++call)
            hostIdle();
        return condition();
    }

    /** A click is answered within a few idle calls; left in the library's queue, it waits until some other event
        arrives from the server (in the host it waited for the next click). */
    static bool answered (const std::function<bool()>& condition) { return withinIdleCalls (5, condition); }

    /** The menu's slide (250 ms) is over. */
    bool settled() const
    {
        return withinIdleCalls (
            60, [this] { return !juce::Desktop::getInstance().getAnimator().isAnimating (&editor->sidePanel); });
    }

    static bool showing (const std::unique_ptr<FileChooserWindow>& chooser)
    {
        return chooser != nullptr && chooser->isVisible();
    }

    test::FedProcessor fed;
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> editor;
    std::unique_ptr<test::TestWindow> window;
    std::unique_ptr<Display, decltype (&XCloseDisplay)> pointer{ XOpenDisplay (nullptr), &XCloseDisplay };
};

TEST_F (ServerClicks, EveryClickOnTheMenuAndItsEntriesIsAnsweredAlsoRightAfterAChooserClosed)
{
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_NO_FATAL_FAILURE (clickThroughServer (editor->menuButton));
        ASSERT_TRUE (answered ([this] { return editor->sidePanel.isPanelShowing(); }))
            << "round " << round << ": the menu did not open";
        ASSERT_TRUE (settled());
        EXPECT_TRUE (editor->sidePanel.isVisible());

        ASSERT_NO_FATAL_FAILURE (clickThroughServer (editor->sideMenu.exportButton));
        ASSERT_TRUE (answered ([this] { return showing (editor->exportCsvChooser); }))
            << "round " << round << ": Export CSV did not open its chooser";
        EXPECT_FALSE (editor->sidePanel.isPanelShowing()) << "the entry's click closes the menu";

        // Closed with Cancel while the menu still slides shut; the next round clicks the menu at once.
        ASSERT_NE (editor->exportCsvChooser->cancelButton, nullptr);
        ASSERT_NO_FATAL_FAILURE (clickThroughServer (*editor->exportCsvChooser->cancelButton));
        ASSERT_TRUE (answered ([this] { return !showing (editor->exportCsvChooser); }))
            << "round " << round << ": Cancel did not close the chooser";
    }
}

} // namespace
} // namespace kolu::editor_server_clicks_test
