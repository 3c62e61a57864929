// The program's window on a (virtual) display: the error panel takes over from the workflow.
#include "MainWindow.h"
#include "MainComponent.h"
#include "NormaliserApplication.h"
#include "support/HeldDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <vector>

namespace kolu::main_window_test
{
namespace
{
/** Without a window manager the server knows none of the window-manager atoms, and a decorated window's
    first property change fails with BadAtom: intern them on the connection the process holds to the end
    (closing the server's last connection would reset it and forget them). */
// A window that was just destroyed can still be named in a request the framework sends after it (a query of
// the window tree, a focus check); the X library's default handler would end the test over that error. The
// framework installs its own, forgiving handler only in a standalone application.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

void internWindowManagerAtoms()
{
    auto* display = test::heldDisplay();
    ASSERT_NE (display, nullptr) << "no X display to open the window on";
    static const bool interned = [display]
    {
        XSetErrorHandler (ignoreXError);
        for (const char* name :
             { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
            XInternAtom (display, name, False);
        XSync (display, False);
        return true;
    }();
    static_cast<void> (interned);
}

class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override { internWindowManagerAtoms(); }
};

/** The program's window with its main component, on the settings of a scratch folder. */
struct ProgramWindow
{
    explicit ProgramWindow (const juce::File& scratch)
        : window ("Kolu Loudness Normaliser",
                  [this, scratch]
                  {
                      auto content = std::make_unique<MainComponent> (scratch.getChildFile ("settings.xml"), scratch);
                      component = content.get();
                      return content;
                  })
    {
    }

    MainComponent* component = nullptr; // made while the window is
    MainWindow window;
};

/** Runs the message loop until `done` holds, or a minute has passed: a busy machine may take that long to run an
    animation a quiet one ends in half a second. Whether it holds. */
bool pumpUntil (const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (!done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return done();
}

/** Content whose timer throws what it is given, once. */
class ThrowingContent : public juce::Component, private juce::Timer
{
public:
    explicit ThrowingContent (std::function<void()> throwIt) : toThrow (std::move (throwIt))
    {
        setSize (400, 600);
        startTimer (10);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        toThrow();
    }
    std::function<void()> toThrow;
};

/** The program's application object, so that errors reaching the message loop find the window. */
class ApplicationWithWindow : public KoluLoudnessNormaliserApplication
{
public:
    void open (std::function<std::unique_ptr<juce::Component>()> content)
    {
        window = std::make_unique<MainWindow> ("Kolu Loudness Normaliser", std::move (content));
    }
    void unhandledException (const std::exception* error, const juce::String&, int) override
    {
        if (window != nullptr)
            window->errorOccurred (error);
    }
    std::unique_ptr<MainWindow> window;
};

TEST_F (MainWindowTest, AnErrorReachingTheMessageLoopShowsTheErrorPanel)
{
    struct Case
    {
        const char* what;
        std::function<void()> throwIt;
        const char* shown;
    };
    const std::vector<Case> cases{
        { "standard", [] { throw std::runtime_error ("disk on fire"); }, "disk on fire" },
        { "non-standard", [] { throw 42; }, "An unknown error occurred" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ApplicationWithWindow application;
        application.open ([&c] { return std::make_unique<ThrowingContent> (c.throwIt); });
        for (int i = 0; i < 100 && !application.window->isShowingError(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        ASSERT_TRUE (application.window->isShowingError());
        EXPECT_EQ (application.window->getErrorMessage(), c.shown);
        application.window.reset(); // frees the panel once
    }
}

TEST_F (MainWindowTest, ASecondErrorOnlyReplacesTheText)
{
    MainWindow window ("Kolu Loudness Normaliser", [] { return std::make_unique<juce::Component>(); });
    const std::runtime_error first ("first"), second ("second");
    window.errorOccurred (&first);
    auto* panel = window.getContentComponent();
    window.errorOccurred (&second);
    EXPECT_EQ (window.getContentComponent(), panel);
    EXPECT_EQ (window.getErrorMessage(), "second");
}

TEST_F (MainWindowTest, AnErrorWhileBuildingTheContentShowsTheErrorPanel)
{
    MainWindow window ("Kolu Loudness Normaliser",
                       []() -> std::unique_ptr<juce::Component> { throw std::runtime_error ("No preset"); });
    EXPECT_TRUE (window.isShowingError());
    EXPECT_EQ (window.getErrorMessage(), "No preset");
}

/** The _NET_WM_ICON property of the window's native window, as a window manager reads it: width, height, then one
    ARGB value per pixel, row by row; empty while the window has none. */
std::vector<unsigned long> windowManagerIcon (const juce::Component& window)
{
    auto* display = test::heldDisplay();
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    const auto iconAtom = XInternAtom (display, "_NET_WM_ICON", False);
    // The framework sets the property on its own connection; the server has it once that connection is flushed.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, handle, iconAtom, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                                &after, &data) == Success &&
            data != nullptr)
        {
            const auto* values = reinterpret_cast<const unsigned long*> (data);
            std::vector<unsigned long> icon (values, values + count);
            XFree (data);
            if (!icon.empty())
                return icon;
        }
    }
    return {};
}

TEST_F (MainWindowTest, TheWindowManagerGetsTheProgramsIconForEachNativeWindow)
{
    // The framework makes the native window again when the title bar changes; each one must carry the icon.
    struct Case
    {
        const char* label;
        std::function<void (MainWindow&)> change;
    };
    const Case cases[] = {
        { "as first shown", [] (MainWindow&) {} },
        { "after the title bar went to the framework's and back",
          [] (MainWindow& w)
          {
              w.setUsingNativeTitleBar (false);
              w.setUsingNativeTitleBar (true);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MainWindow window ("Kolu Loudness Normaliser", [] { return std::make_unique<juce::Component>(); });
        c.change (window);
        const auto icon = windowManagerIcon (window);
        ASSERT_GE (icon.size(), 2u) << "the native window has no _NET_WM_ICON";
        const auto width = icon[0], height = icon[1];
        ASSERT_EQ (icon.size(), 2 + width * height);
        EXPECT_GE (width, 48u);
        EXPECT_EQ (width, height);
        // The artwork: a transparent corner outside its rounded square, an opaque middle.
        // Xlib hands each 32-bit value over in a long, sign-extended: the pixel is its low 32 bits.
        const auto pixel = [&] (unsigned long x, unsigned long y) { return icon[2 + y * width + x] & 0xffffffffu; };
        EXPECT_EQ (pixel (0, 0) >> 24, 0u);
        EXPECT_EQ (pixel (width / 2, height / 2) >> 24, 0xffu);
    }
}

TEST_F (MainWindowTest, AnErrorWithoutAWindowIsIgnored)
{
    KoluLoudnessNormaliserApplication application;
    const std::runtime_error error ("late");
    EXPECT_NO_FATAL_FAILURE (application.unhandledException (&error, {}, 0));
}
} // namespace
} // namespace kolu::main_window_test

namespace kolu::main_window_test
{
namespace
{
TEST_F (MainWindowTest, TheAboutPanelWidensACollapsedWindowTo450AndGivesItsWidthBack)
{
    auto scratch = juce::File::createTempFile ("about-panel");
    scratch.createDirectory();
    {
        ProgramWindow program (scratch);
        auto* component = program.component;
        auto& window = program.window;
        ASSERT_NE (component, nullptr);
        const auto pumpUntilWidth = [&] (int width)
        {
            pumpUntil ([&] { return component->getWidth() == width && !component->isTimerRunning(); });
            return component->getWidth() == width && window.getWidth() == width;
        };
        ASSERT_TRUE (pumpUntilWidth (1000));
        // The header's collapse button: its state first, then the callback.
        component->header.setExpanded (false);
        component->expandCallback (false);
        ASSERT_TRUE (pumpUntilWidth (310));

        component->helpCallback();
        EXPECT_EQ (component->getWidth(), 450);
        EXPECT_EQ (window.getWidth(), 450);
        EXPECT_TRUE (component->informationWindow.isVisible());

        component->informationWindow.close();
        EXPECT_EQ (component->getWidth(), 310);
        EXPECT_EQ (window.getWidth(), 310);
        EXPECT_FALSE (component->isTimerRunning());
    }
    scratch.deleteRecursively();
}
} // namespace
} // namespace kolu::main_window_test

namespace kolu::main_window_test
{
namespace
{
/** The size limits a window manager reads from the window's WM_NORMAL_HINTS, or what the hints lack. */
juce::String sizeHintsOf (const juce::Component& window)
{
    XSizeHints hints{};
    long supplied = 0;
    const auto handle = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (window.getWindowHandle()));
    if (XGetWMNormalHints (test::heldDisplay(), handle, &hints, &supplied) == 0)
        return "no size hints";
    if ((hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0)
        return "no size limits in the hints";
    return juce::String (hints.min_width) + " x " + juce::String (hints.min_height) + " to " +
           juce::String (hints.max_width) + " x " + juce::String (hints.max_height);
}

/** The hints once the server shows these limits, or the last ones read within a minute (a busy server may take a
    while). Only the server is asked again: no event of the window is handled meanwhile, and so none can write the
    hints in the window's place. */
juce::String sizeHintsBecome (const juce::Component& window, const juce::String& expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    auto hints = sizeHintsOf (window);
    while (hints != expected && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep (20);
        hints = sizeHintsOf (window);
    }
    return hints;
}

TEST_F (MainWindowTest, TheWindowManagerKnowsTheLimitsFromTheStartAndAfterEveryLayoutChange)
{
    auto scratch = juce::File::createTempFile ("size-hints");
    scratch.createDirectory();
    {
        ProgramWindow program (scratch);
        auto* component = program.component;
        auto& window = program.window;
        ASSERT_NE (component, nullptr);
        // The width animation's ticks, run here one after another: no configure event of the server comes between
        // the last resize and the limits that follow it.
        const auto animateTo = [component] (bool expanded)
        {
            component->header.setExpanded (expanded);
            component->expandCallback (expanded);
            for (int i = 0; i < 200 && component->isTimerRunning(); ++i)
                component->timerCallback();
        };

        struct Step
        {
            const char* label;
            std::function<void()> change;
            const char* limits;
        };
        const std::vector<Step> steps{
            { "the window just made", [] {}, "310 x 600 to 10000 x 10000" },
            { "the import step's expansion through the message loop",
              [&] { pumpUntil ([&] { return component->getWidth() == 1000 && !component->isTimerRunning(); }); },
              "810 x 600 to 10000 x 10000" },
            { "moved", [&] { window.setTopLeftPosition (40, 30); }, "810 x 600 to 10000 x 10000" },
            { "resized", [&] { window.setSize (900, 700); }, "810 x 600 to 10000 x 10000" },
            { "collapsed", [&] { animateTo (false); }, "310 x 600 to 310 x 10000" },
            { "the about panel over the collapsed view", [&] { component->helpCallback(); },
              "450 x 600 to 450 x 10000" },
            { "the about panel closed", [&] { component->informationWindow.close(); }, "310 x 600 to 310 x 10000" },
            { "expanded", [&] { animateTo (true); }, "810 x 600 to 10000 x 10000" },
        };
        for (const auto& step : steps)
        {
            step.change();
            EXPECT_EQ (sizeHintsBecome (window, step.limits), juce::String (step.limits)) << step.label;
        }
    }
    scratch.deleteRecursively();
}
} // namespace
} // namespace kolu::main_window_test
