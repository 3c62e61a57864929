// The VST3 bundle in the framework's own VST3 hosting, its window used as a user would while a host plays: a tone
// runs through processBlock on an audio thread with the transport playing, and the window is worked with pointer and
// keyboard events sent to the X server (XTest), never with events made inside the framework. Through the menu:
// Export CSV and Save Session (a name typed into the chooser, then its Save button), the reset button, Load Session of
// the saved file and Save Session again, Settings and its Save; then the menu opens and closes once more. The files
// written are read back: the sessions through the session reader, the export row by row. It runs in software and
// through OpenGL.
//
// Every place clicked is worked out from the window's layout: the header's buttons sit 20 px square at y 10, the
// reset button 84 px and the menu button 56 px from the right edge; the menu slides in 200 px wide with a 15 px
// shadow and a 40 px title, its entries 20 px high every 30 px from 30; the file chooser is a 500 x 400 box in the
// window's middle, the settings panel fills the window with its buttons below the middle. Each step waits for what
// the screen shows, not for a time.
#include "session/MeteringSessionReader.h"
#include "support/GuardedAudioThread.h"
#include "support/TestWindow.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool) clash with the test framework's names: it comes first.
#include "support/XImagePicture.h"
#include "support/XTestKeys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace kolu::vst3_pointer_test
{
namespace
{
// Opening a hosted editor under a bare virtual display raises X errors that would end the process.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A host transport that the message thread starts and stops while the audio thread moves it on. */
class SharedTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (time.load());
        info.setIsPlaying (playing.load());
        info.setBpm (120.0);
        return info;
    }
    std::atomic<long long> time{ 0 };
    std::atomic<bool> playing{ true };
};

/** The mean colour of an area and the largest standard deviation of its three channels. */
struct AreaColour
{
    double red = 0.0, green = 0.0, blue = 0.0, spread = 0.0;

    bool isNear (int r, int g, int b) const
    {
        return std::abs (red - r) < 8.0 && std::abs (green - g) < 8.0 && std::abs (blue - b) < 8.0;
    }
};

/** Waits for a condition while the framework's message loop runs (the plug-in's window lives on it); true when it
    held before the time ran out. */
bool waitFor (const std::function<bool()>& condition, int seconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (seconds * 1000);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();
        test::TestWindow::pumpMessages (20);
    }
    return true;
}

/** The hosted window seen and used through the X server: pictures of its areas, clicks and keys from XTest. */
class PointerSession
{
public:
    PointerSession (juce::Component& hostWindow, juce::String modeName)
        : window (hostWindow), mode (std::move (modeName)), display (XOpenDisplay (nullptr))
    {
    }
    ~PointerSession()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isConnected() const { return display != nullptr; }

    int width() const { return window.getWidth(); }
    int height() const { return window.getHeight(); }

    /** What the screen shows of an area of the window (window coordinates), read back from the X server. */
    AreaColour measure (juce::Rectangle<int> area) const
    {
        AreaColour result;
        const auto picture = grab (area);
        if (!picture.isValid())
            return { -100.0, -100.0, -100.0, 1000.0 };
        double sums[3] = {}, squares[3] = {};
        const double count = (double) picture.getWidth() * picture.getHeight();
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                const double values[3] = { (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
                for (int i = 0; i < 3; ++i)
                {
                    sums[i] += values[i];
                    squares[i] += values[i] * values[i];
                }
            }
        result.red = sums[0] / count;
        result.green = sums[1] / count;
        result.blue = sums[2] / count;
        for (int i = 0; i < 3; ++i)
            result.spread = std::max (result.spread,
                                      std::sqrt (std::max (0.0, squares[i] / count - std::pow (sums[i] / count, 2))));
        return result;
    }

    /** Whether the area shows the colour within 8 per channel, and is no more varied than `spread`. */
    bool showsColour (juce::Rectangle<int> area, int r, int g, int b, double spread = 255.0) const
    {
        const auto seen = measure (area);
        return seen.isNear (r, g, b) && seen.spread <= spread;
    }
    /** Whether the area shows some detail: its spread is above the given one. */
    bool showsDetail (juce::Rectangle<int> area, double spread) const { return measure (area).spread > spread; }

    /** The screen's pixels of an area of the window; invalid while the window is not on the screen. */
    juce::Image grab (juce::Rectangle<int> area) const
    {
        const auto* peer = window.getPeer();
        if (peer == nullptr || display == nullptr)
            return {};
        const auto native = reinterpret_cast<Window> (peer->getNativeHandle());
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (display, native, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};
        area = area.getIntersection ({ 0, 0, attributes.width, attributes.height });
        if (area.isEmpty())
            return {};
        auto* pixels = XGetImage (display, native, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (pixels == nullptr)
            return {};
        auto image = test::pictureOf (*pixels);
        XDestroyImage (pixels);
        return image;
    }

    /** Writes what the window shows to the pictures folder under the given name, if one is set. */
    void savePicture (const juce::String& name) const
    {
        const auto picture = grab ({ 0, 0, width(), height() });
        if (!picture.isValid())
            return;
        const auto folder = juce::File (KOLU_SCREENSHOT_FOLDER);
        folder.createDirectory();
        const auto file = folder.getChildFile ("analyser-vst3-" + name + "-" + mode + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (picture, stream);
    }

    /** A click at a point of the window, as a hand makes it: the pointer comes to rest over the point before the
        button goes down, and is held a moment. The window's events are handled meanwhile. */
    void clickAt (int x, int y)
    {
        const auto where = screenPosition() + juce::Point<int> (x, y);
        XTestFakeMotionEvent (display, -1, where.x, where.y, CurrentTime);
        XSync (display, False);
        test::TestWindow::pumpMessages (100);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        test::TestWindow::pumpMessages (50);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        test::TestWindow::pumpMessages (20);
    }

    /** Clicks at a point until the condition holds, up to three times with 15 s each. Each repeated click is counted
        under the step's name. */
    bool clickUntil (int x, int y, const juce::String& step, const std::function<bool()>& condition)
    {
        for (int attempt = 1; attempt <= 3; ++attempt)
        {
            clickAt (x, y);
            if (waitFor (condition, 15))
                return true;
            repeatedClicks.add (mode + ": " + step + " (click " + juce::String (attempt + 1) + ")");
            trail.add (step + ": not answered in 15 s, clicked again");
            std::cout << mode << ": clicked again for " << step << std::endl;
        }
        return false;
    }

    /** One key, with Control held when asked; the window's events are handled after it. */
    void press (KeySym symbol, bool withControl = false)
    {
        test::sendKey (display, symbol, withControl);
        test::TestWindow::pumpMessages (20);
    }

    /** Types letters, digits and the punctuation of paths key by key. */
    void type (const juce::String& text)
    {
        for (const auto c : text)
            press (test::keySymbolFor (c));
    }

    juce::StringArray repeatedClicks;
    /** What each step found and did, shown when the test fails. */
    juce::StringArray trail;

private:
    juce::Point<int> screenPosition() const
    {
        int x = 0, y = 0;
        Window child = 0;
        const auto native = reinterpret_cast<Window> (window.getPeer()->getNativeHandle());
        XTranslateCoordinates (display, native, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    juce::Component& window;
    juce::String mode;
    Display* display;
};

MeteringSession readSession (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        throw std::runtime_error ("cannot open " + file.getFullPathName().toStdString());
    return readMeteringSession (in, 2);
}

/** The rendering the window uses: "software" or "opengl" (Mesa's, on the virtual display). */
class AnalyserVst3Pointer : public ::testing::TestWithParam<const char*>
{
};

TEST_P (AnalyserVst3Pointer, MenuSessionsExportAndSettingsWithRealPointerEvents)
{
    const juce::String mode = GetParam();
    setenv ("KOLU_SOFTWARE_RENDERING", mode == "software" ? "1" : "0", 1);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.getFullPathName().contains ("kolu-test-home")) << "the test main's private home";
    // A settings folder of this run's own: the plug-in's store takes it when the plug-in is made.
    const auto keptConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto config = home.getChildFile ("config-" + mode);
    ASSERT_TRUE (config.createDirectory());
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    const auto settingsFile =
        config.getChildFile ("KoluLoudnessSuiteSurround").getChildFile ("KoluLoudnessSuiteSurround.settings");
    const auto folder = home.getChildFile ("vst3-" + mode);
    ASSERT_TRUE (folder.createDirectory());
    // The choosers open in the home folder: names typed there are relative to it.
    const auto prefix = "vst3-" + mode + "/";

    XSetErrorHandler (&ignoreXErrors);
    auto plugin = test::loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    SharedTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        test::TestWindow hostWindow (*editor, editor->getWidth(), editor->getHeight());
        PointerSession session (*editor, mode);
        ASSERT_TRUE (session.isConnected());
        const int W = session.width(), H = session.height();
        ASSERT_GE (W, 475);
        ASSERT_GE (H, 390);

        // The host's audio thread, in real time: a block, then a pause as long as it lasts.
        test::GuardedAudioThread audio (blockSize, std::chrono::microseconds (10667),
                                        [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
                                        {
                                            plugin->processBlock (buffer, midi);
                                            if (transport.playing.load())
                                                transport.time.fetch_add (blockSize);
                                        });

        const auto fail = [&] (const juce::String& what)
        {
            session.savePicture ("pointer-failure");
            return what + "\n" + session.trail.joinIntoString ("\n");
        };

        // The background's deep violet fills most of the header once the plug-in's window is painted.
        ASSERT_TRUE (waitFor (
            [&] {
                return session.showsColour ({ 130, 0, 300, 8 }, 35, 24, 62, 4);
            },
            30))
            << fail ("the plug-in's window did not show").toStdString();

        // A few seconds of programme with the host playing (the window follows the host's transport by default).
        ASSERT_TRUE (waitFor ([&] { return transport.time.load() >= (long long) (3.2 * sampleRate); }, 60));

        // After a chooser closes, the menu may stay open under it or slide shut; over the menu button, a click would
        // close it. Each step waits until the menu is either fully open (a plain panel below its entries) or gone
        // (the icons of the menu button and of the expand button at the right edge, which the panel covers until
        // the last pixels of its slide, show again, and the value buttons under the panel too), and until that has
        // held for 300 ms, longer than the 250 ms slide that may still be running (nothing on the screen tells its
        // end); it opens the menu only when it is not open.
        const auto menuShows = [&] { return session.showsColour ({ W - 175, 260, 165, 60 }, 35, 24, 62, 3); };
        const auto menuGone = [&]
        {
            return !menuShows() && session.showsDetail ({ W - 56, 10, 20, 20 }, 8) &&
                   session.showsDetail ({ W - 28, 10, 20, 20 }, 8);
        };
        const auto menuSettled = [&] { return menuShows() || menuGone(); };
        const auto settledFor300Ms = [&]
        {
            auto since = juce::Time::getMillisecondCounter();
            return waitFor (
                [&]
                {
                    if (!menuSettled())
                        since = juce::Time::getMillisecondCounter();
                    return juce::Time::getMillisecondCounter() - since >= 300;
                },
                30);
        };
        const auto openMenuEntry = [&] (int entry, const juce::String& name, const std::function<bool()>& opened)
        {
            if (!settledFor300Ms())
                return fail ("the menu neither shows nor has gone");
            session.trail.add (name + ": the menu " + (menuShows() ? "was still open" : "was shut and is opened"));
            if (!menuShows() && !session.clickUntil (W - 46, 20, "the menu before " + name, menuShows))
                return fail ("the menu did not open before " + name);
            if (!session.clickUntil (W - 90, 80 + 30 * entry, name, opened))
                return fail (name + " did not open its panel");
            return juce::String();
        };

        const int boxX = (W - 500) / 2, boxY = (H - 400) / 2;
        const auto chooserShows = [&] { return session.showsColour ({ boxX + 400, boxY + 360, 60, 25 }, 52, 43, 74); };
        const auto chooseFile = [&] (const juce::String& name)
        {
            session.clickAt (boxX + 260, boxY + 294);
            session.press (XK_a, true);
            session.type (name);
            if (!session.clickUntil (boxX + 430, boxY + 372, "the chooser's button for " + name,
                                     [&] { return !chooserShows(); }))
                return fail ("the file chooser did not close");
            return juce::String();
        };
        const auto nonEmpty = [] (const juce::File& file) { return [file] { return file.getSize() > 0; }; };

        // Export CSV while the host plays.
        ASSERT_EQ (openMenuEntry (3, "Export CSV", chooserShows), "");
        ASSERT_EQ (chooseFile (prefix + "metering run"), "");
        const auto table = folder.getChildFile ("metering run.csv");
        ASSERT_TRUE (waitFor (nonEmpty (table), 30)) << fail ("no values exported to " + table.getFullPathName());
        const auto exportedAt = transport.time.load();

        // The host stops: the sessions below are all saved at one position.
        transport.playing.store (false);
        const auto blocksAtStop = audio.blocks();
        ASSERT_TRUE (waitFor ([&] { return audio.blocks() > blocksAtStop + 5; }, 30));
        const auto stoppedAt = transport.time.load();

        ASSERT_EQ (openMenuEntry (1, "Save Session", chooserShows), "");
        ASSERT_EQ (chooseFile (prefix + "metering run"), "");
        const auto saved = folder.getChildFile ("metering run.lasd");
        ASSERT_TRUE (waitFor (nonEmpty (saved), 30)) << fail ("no session saved as " + saved.getFullPathName());

        // The reset button empties the meter; the session saved then holds no programme.
        ASSERT_TRUE (settledFor300Ms()) << fail ("the menu neither shows nor has gone");
        session.clickAt (W - 84 + 10, 20);
        ASSERT_EQ (openMenuEntry (1, "Save Session after the reset", chooserShows), "");
        ASSERT_EQ (chooseFile (prefix + "after reset"), "");
        const auto afterReset = folder.getChildFile ("after reset.lasd");
        ASSERT_TRUE (waitFor (nonEmpty (afterReset), 30)) << fail ("no session saved after the reset");

        // The saved session loads back: saved again, it is the same file.
        ASSERT_EQ (openMenuEntry (2, "Load Session", chooserShows), "");
        ASSERT_EQ (chooseFile (prefix + "metering run.lasd"), "");
        ASSERT_EQ (openMenuEntry (1, "Save Session after loading", chooserShows), "");
        ASSERT_EQ (chooseFile (prefix + "loaded again"), "");
        const auto loadedAgain = folder.getChildFile ("loaded again.lasd");
        ASSERT_TRUE (waitFor (nonEmpty (loadedAgain), 30)) << fail ("no session saved after loading");

        // Settings, closed with its Save: the settings file is written.
        const auto settingsShows = [&] {
            return session.showsColour ({ W / 2 - 90, H / 2 + 220, 80, 40 }, 43, 34, 63);
        };
        ASSERT_EQ (openMenuEntry (0, "Settings", settingsShows), "");
        session.savePicture ("pointer-settings");
        EXPECT_FALSE (settingsFile.loadFileAsString().contains ("RmsWindowLength"));
        ASSERT_TRUE (
            session.clickUntil (W / 2 - 50, H / 2 + 240, "the settings' Save", [&] { return !settingsShows(); }))
            << fail ("the settings panel did not close");
        EXPECT_TRUE (waitFor ([&] { return settingsFile.loadFileAsString().contains ("RmsWindowLength"); }, 10))
            << "the settings panel's Save stored nothing in " << settingsFile.getFullPathName();

        // The window still answers: the menu opens at a click and closes at a click beside it, and no panel is
        // left over the window (a panel would take both clicks).
        ASSERT_TRUE (settledFor300Ms()) << fail ("the menu neither shows nor has gone");
        ASSERT_FALSE (menuShows()) << fail ("the menu stayed open after the settings closed");
        ASSERT_TRUE (session.clickUntil (W - 46, 20, "the last menu", menuShows)) << fail ("the menu did not open");
        ASSERT_TRUE (session.clickUntil (W / 2, 20, "closing the last menu", menuGone))
            << fail ("the menu did not close");
        ASSERT_TRUE (settledFor300Ms() && menuGone()) << fail ("the menu did not stay closed");
        session.savePicture ("pointer-end");

        audio.waitForBlocks (10);
        audio.stop();
        std::cout << mode << ": " << audio.blocks() << " blocks, " << audio.allocations() << " allocations, "
                  << audio.locks() << " locks on the audio thread" << std::endl;
        std::cout << session.trail.joinIntoString ("\n") << std::endl;
        EXPECT_TRUE (session.repeatedClicks.isEmpty()) << session.repeatedClicks.joinIntoString ("; ");

        // The export: a header and a row per second, labelled by its start, CR LF line ends, numbers with a point.
        juce::StringArray lines;
        lines.addTokens (table.loadFileAsString(), "\n", "");
        lines.removeEmptyStrings();
        ASSERT_GE (lines.size(), 4) << "a header and a row per second of 3 s or more";
        EXPECT_EQ (lines[0], "TimeStamp, MaxTruePeak, MaxMomentary, MinMomentary, MaxShortTerm, MinShortTerm, "
                             "LoudnessRange, IntegratedLoudness\r");
        EXPECT_LE (lines.size() - 1, (int) std::ceil ((double) exportedAt / sampleRate) + 1);
        for (int i = 1; i < lines.size(); ++i)
        {
            EXPECT_TRUE (lines[i].endsWithChar ('\r')) << lines[i];
            const auto fields = juce::StringArray::fromTokens (lines[i].trimEnd(), ",", "");
            ASSERT_EQ (fields.size(), 8) << lines[i];
            EXPECT_EQ (fields[0], juce::String ((i - 1) * 1000)) << lines[i];
        }
        // The tone, 0.3 on both channels: a true peak of 20 log10 0.3 = -10.5 dB, a momentary loudness of
        // -0.691 + 10 log10 (2 x 0.045) = -11.2 LUFS.
        const auto second = juce::StringArray::fromTokens (lines[2].trimEnd(), ",", "");
        EXPECT_NEAR (second[1].trim().getDoubleValue(), -10.46, 0.3) << lines[2];
        EXPECT_NEAR (second[2].trim().getDoubleValue(), -11.15, 0.5) << lines[2];

        // The sessions, read back through the session reader.
        const auto metered = readSession (saved);
        EXPECT_EQ (metered.sampleRate, 48000.0f);
        EXPECT_EQ (metered.numInputChannels, 2);
        EXPECT_GE (metered.maxPosition, (std::uint64_t) (3 * sampleRate));
        EXPECT_LE (metered.maxPosition, (std::uint64_t) stoppedAt + blockSize);
        EXPECT_GT (metered.integratedCount, 0);
        EXPECT_GT (metered.shortTermValueCount, 0);
        EXPECT_NEAR (metered.integratedLoudness, -11.15f, 0.5f);

        const auto reset = readSession (afterReset);
        EXPECT_EQ (reset.integratedCount, 0) << "the reset left the programme in the meter";

        EXPECT_EQ (readSession (loadedAgain).maxPosition, metered.maxPosition);
        juce::MemoryBlock first, again;
        saved.loadFileAsData (first);
        loadedAgain.loadFileAsData (again);
        EXPECT_TRUE (first == again) << "the loaded session saves differently";
    }
    editor.reset();
    plugin->releaseResources();
    unsetenv ("KOLU_SOFTWARE_RENDERING");
    setenv ("XDG_CONFIG_HOME", keptConfig.toRawUTF8(), 1);
}

INSTANTIATE_TEST_SUITE_P (Renderings, AnalyserVst3Pointer, ::testing::Values ("software", "opengl"),
                          [] (const auto& rendering) { return std::string (rendering.param); });

} // namespace
} // namespace kolu::vst3_pointer_test
