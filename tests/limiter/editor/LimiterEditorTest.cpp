/*
 * Drives the limiter's editor headlessly through a gtest fixture. The fixture prepares a
 * processor, opens a TestEditor on it with its timer stopped, and advances the editor by calling
 * timerCallback by hand. Tests set the processor's stored window size, view mode and scalings
 * before open(), then check layout rectangles, panel sizes and what the processor holds after
 * close(). Parameters move two ways: automate() pushes a plain value through the host-notification
 * path, while slider and box setters act as the user would. deliverPendingMessages runs the queued
 * replies between these steps. Later tests cover error panels, readout hold, engine replacement,
 * the shared look-and-feel and repeated opening and closing.
 */
#include "KoluLimiterAudioProcessorEditor.h"

#include "EngineFixture.h"
#include "support/Interaction.h"
#include "support/MouseEvents.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace kolu::test::limiter_editor_test
{
namespace
{
// The text a stopped readout falls to is juce::String of this value with one decimal, as
// ReadoutsHoldAndFallWhenStopped compares it.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// An editor whose Shift key the test holds.
class TestEditor : public KoluLimiterAudioProcessorEditor
{
public:
    using KoluLimiterAudioProcessorEditor::KoluLimiterAudioProcessorEditor;
    // Read by isShiftHeld, so a test can flip Shift between drags without pressing a real key.
    bool shift = false;

protected:
    bool isShiftHeld() const override { return shift; }
};

// Each test gets a fresh processor prepared at 48 kHz with 480-sample blocks. No editor exists
// until open(), so a test can first set the processor's stored window state.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        // Headless: the framework's software renderer, as a display without OpenGL gives.
        setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        processor.prepareToPlay (48000.0, 480);
    }
    ~EditorFixture() override
    {
        // The editor holds a reference to the processor, so it must be destroyed before the
        // processor releases its resources.
        editor.reset();
        processor.releaseResources();
    }

    // Replaces any open editor. Stopping the timer leaves tick() as the only thing that advances
    // the display, and delivering messages lets work queued during construction run before any
    // check.
    TestEditor& open()
    {
        editor = std::make_unique<TestEditor> (processor);
        editor->stopTimer();
        deliverPendingMessages();
        return *editor;
    }

    // Tests read the stored size and scalings back from the processor after this call.
    void close() { editor.reset(); }

    // Calls the editor's timer callback directly, once for each display refresh the test wants.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    // Returns the plain value the host sees, e.g. 120 for a 120 ms release, not the normalised
    // one.
    float parameter (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // setValueNotifyingHost takes the normalised 0..1 range, so the plain value goes through
    // convertTo0to1 first. The pending messages then carry the change to the editor's controls.
    void automate (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        deliverPendingMessages();
    }

    KoluLimiterAudioProcessor processor;
    std::unique_ptr<TestEditor> editor;
};

TEST_F (EditorFixture, ButtonsAndTitleOfBothLayouts)
{
    struct Case
    {
        bool audioSuite;
        int width;
        int expectedTitleWidth;
        const char* label;
    };
    // Buttons sit 28 pixels apart from the right edge. At w = 800 the normal layout puts
    // play/pause at 660, sync at 688, reset at 716, info at 744 and expand at 772. AudioSuite
    // drops sync and expand and moves reset and info 28 pixels to the right. At width 190, only
    // the normal layout squeezes the title to 20 pixels.
    const Case cases[] = {
        { false, 800, 110, "normal" },
        { true, 800, 110, "AudioSuite" },
        { true, 190, 110, "AudioSuite, w - 56 > 120" },
        { false, 190, 20, "normal at the smallest width" },
    };
    for (const auto& c : cases)
    {
        // The stored window state is set before open(), so the new editor sizes itself from it.
        processor.isAudioSuite = c.audioSuite;
        processor.windowWidth = c.width;
        processor.windowHeight = 600;
        auto& e = open();
        const auto w = e.getWidth();
        ASSERT_EQ (w, c.width) << c.label;
        EXPECT_EQ (e.title.getWidth(), c.expectedTitleWidth) << c.label;
        EXPECT_EQ (e.resetButton.getBounds(), juce::Rectangle<int> (w - (c.audioSuite ? 56 : 84), 10, 20, 20))
            << c.label;
        EXPECT_EQ (e.infoButton.getX(), w - (c.audioSuite ? 28 : 56)) << c.label;
        // Sync and expand become children of the editor only outside AudioSuite.
        EXPECT_EQ (e.syncButton.getParentComponent() != nullptr, !c.audioSuite) << c.label;
        EXPECT_EQ (e.expandButton.getParentComponent() != nullptr, !c.audioSuite) << c.label;
        if (!c.audioSuite)
        {
            EXPECT_EQ (e.playPauseButton.getX(), w - 140) << c.label;
            EXPECT_EQ (e.syncButton.getX(), w - 112) << c.label;
            EXPECT_EQ (e.expandButton.getX(), w - 28) << c.label;
        }
        // Closing between cases gives each case a freshly built editor.
        close();
    }
}

TEST_F (EditorFixture, ExpandedLayout)
{
    processor.windowWidth = 800;
    processor.windowHeight = 600;
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 800);
    EXPECT_EQ (e.getHeight(), 600);
    // At 800 by 600 the history view is inset to 730 by 550: 70 pixels narrower and 50 lower than
    // the window.
    EXPECT_EQ (e.visualization.getBounds(), juce::Rectangle<int> (10, 40, 730, 550));
    EXPECT_EQ (e.truePeakValueLabel.getBounds(), juce::Rectangle<int> (650, 54, 58, 48));
    EXPECT_EQ (e.gainReductionValueLabel.getBounds(), juce::Rectangle<int> (727, 54, 58, 48));
    // The expanded view refreshes at 20 Hz; the collapsed one drops to 10 Hz.
    EXPECT_EQ (e.refreshRateHz, 20);
    EXPECT_EQ (e.getTimerInterval(), 0) << "stopped by the test";
    // The unit labels stand upright at w - 87 and w - 23, from y 35 to 95.
    const auto unit = e.truePeakUnitLabel.getBoundsInParent();
    // 713 = 800 - 87 and 777 = 800 - 23.
    EXPECT_EQ (unit.getX(), 713);
    EXPECT_EQ (unit.getY(), 35);
    EXPECT_EQ (unit.getBottom(), 95);
    EXPECT_EQ (e.gainReductionUnitLabel.getBoundsInParent().getX(), 777);
    EXPECT_TRUE (e.isResizable());
}

TEST_F (EditorFixture, LowHeightCollapsesAndExpandRestores)
{
    processor.windowWidth = 700;
    processor.windowHeight = 500;
    auto& e = open();
    // This height makes the editor collapse to its fixed 190 by 135 size.
    e.setSize (700, 174);
    EXPECT_EQ (e.getWidth(), 190);
    EXPECT_EQ (e.getHeight(), 135);

    // Collapse, then expand: the stored expanded size comes back.
    e.setSize (700, 500);
    // Collapsing by the button keeps 700 by 500 stored in the processor. It also turns off
    // resizing, drops the refresh rate to 10 Hz and shortens the peak hold to 10 ticks.
    e.buttonClicked (&e.expandButton);
    EXPECT_FALSE (processor.isViewExpanded.load());
    EXPECT_EQ (processor.windowWidth.load(), 700);
    EXPECT_EQ (processor.windowHeight.load(), 500);
    EXPECT_EQ (e.getWidth(), 190);
    EXPECT_EQ (e.getHeight(), 135);
    EXPECT_FALSE (e.isResizable());
    EXPECT_EQ (e.refreshRateHz, 10);
    EXPECT_EQ (e.truePeakHold.holdTicks, 10);

    // Expanding restores the stored 700 by 500, resizing and the 18-tick hold.
    e.buttonClicked (&e.expandButton);
    EXPECT_TRUE (processor.isViewExpanded.load());
    EXPECT_EQ (e.getWidth(), 700);
    EXPECT_EQ (e.getHeight(), 500);
    EXPECT_TRUE (e.isResizable());
    EXPECT_EQ (e.truePeakHold.holdTicks, 18);
}

TEST_F (EditorFixture, OpensCollapsedWhenTheViewWasCollapsed)
{
    // With the view stored as collapsed, the stored 900 by 700 applies only to a later expand.
    processor.isViewExpanded = false;
    processor.windowWidth = 900;
    processor.windowHeight = 700;
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 190);
    EXPECT_EQ (e.getHeight(), 135);
    EXPECT_FALSE (e.isResizable());
    EXPECT_EQ (e.refreshRateHz, 10);

    // Closing collapsed keeps the expanded size for the next expand.
    close();
    EXPECT_EQ (processor.windowWidth.load(), 900);
    EXPECT_EQ (processor.windowHeight.load(), 700);
}

TEST_F (EditorFixture, ScaleAndSizeKeptOverAReopen)
{
    processor.windowWidth = 820;
    processor.windowHeight = 610;
    // 16 is only the starting scale; the test overwrites it on the live converter.
    processor.verticalScaling = 16.0f;
    auto& e = open();
    e.setSize (900, 640);
    // Changed on the live converter; after close() the processor must hold these values.
    e.visualization.converter->verticalScaling = 40.0f;
    e.visualization.converter->horizontalScaling = 120.0f;
    close();
    EXPECT_EQ (processor.windowWidth.load(), 900);
    EXPECT_EQ (processor.windowHeight.load(), 640);
    EXPECT_EQ (processor.verticalScaling.load(), 40.0f);
    EXPECT_EQ (processor.horizontalScaling.load(), 120.0f);

    // The reopened editor reads its size and both scalings back from the processor.
    auto& again = open();
    EXPECT_EQ (again.getWidth(), 900);
    EXPECT_EQ (again.visualization.converter->verticalScaling, 40.0f);
    EXPECT_EQ (again.visualization.converter->horizontalScaling, 120.0f);
}

TEST_F (EditorFixture, ASizeChangedWhileOpenComesBackFromTheHostsState)
{
    // The host saves its state while the window is open, then restores it into a new instance and opens its window.
    struct Case
    {
        const char* label;
        // Resizes as the host does (setSize), as a corner drag does (setBoundsConstrained), or
        // with setSize followed by the about panel.
        std::function<void (TestEditor&)> resize;
        bool panelOpen; // the about panel grows the window after the resize
        juce::Point<int> expected;
    };
    const Case cases[] = {
        { "by the host (the window manager)", [] (auto& e) { e.setSize (1000, 700); }, false, { 1000, 700 } },
        { "by the corner",
          [] (auto& e) {
              e.setBoundsConstrained ({ 0, 0, 640, 480 });
          },
          false,
          { 640, 480 } },
        { "then grown by a panel", [] (auto& e) { e.setSize (300, 300); }, true, { 300, 300 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto& e = open();
        c.resize (e);
        if (c.panelOpen)
        {
            // The panel grows the window to 450 wide, yet the saved state must still hold the 300
            // by 300 from before it.
            e.buttonClicked (&e.infoButton);
            ASSERT_EQ (e.getWidth(), 450);
        }
        juce::MemoryBlock state;
        // State is taken while the editor is still open, so the new size must already be in the
        // processor.
        processor.getStateInformation (state);
        close();

        // A second, never-prepared processor stands for the host's new instance; only the restored
        // state gives it the size.
        KoluLimiterAudioProcessor second;
        second.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        TestEditor reopened (second);
        reopened.stopTimer();
        EXPECT_EQ (reopened.getWidth(), c.expected.x);
        EXPECT_EQ (reopened.getHeight(), c.expected.y);
    }
}

TEST_F (EditorFixture, StoredScalingsAreClampedIntoTheDisplaysRange)
{
    processor.verticalScaling = 300.0f; // the views admit it; the limiter's scales drag within 10 to 100
    // The test expects a NaN horizontal scale to come up at 50.
    processor.horizontalScaling = std::numeric_limits<float>::quiet_NaN();
    auto& e = open();
    // 300 is clamped to the top of the 10..100 range.
    EXPECT_EQ (e.visualization.converter->verticalScaling, 100.0f);
    EXPECT_EQ (e.visualization.converter->horizontalScaling, 50.0f);
}

TEST_F (EditorFixture, ReleaseControlsFollowAutoRelease)
{
    auto& e = open();
    // In auto mode the reactivity slider is shown with its text above, and the release bar has no
    // text box.
    automate ("AutoRelease", 1.0f);
    tick();
    EXPECT_TRUE (e.reactivitySlider.isVisible());
    EXPECT_EQ (e.releaseTimeSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (e.reactivitySlider.getTextBoxPosition(), juce::Slider::TextBoxAbove);

    // Manual mode hides reactivity and gives the release bar its text box and the track colour
    // checked below.
    automate ("AutoRelease", 0.0f);
    tick();
    EXPECT_FALSE (e.reactivitySlider.isVisible());
    EXPECT_EQ (e.releaseTimeSlider.getTextBoxPosition(), juce::Slider::TextBoxAbove);
    EXPECT_EQ (e.releaseTimeSlider.findColour (juce::Slider::trackColourId), juce::Colour (0xff5b3499));

    // The editor's texts win over the parameters' own.
    automate ("ReleaseTime", 250.0f);
    // Release texts: 250 shows as 250ms and 1500 as 1.5s. Reactivity texts: 0.5 shows as X0.50 and
    // 10 as X10.0.
    EXPECT_EQ (e.releaseTimeSlider.getTextFromValue (250.0), "250ms");
    EXPECT_EQ (e.releaseTimeSlider.getTextFromValue (1500.0), "1.5s");
    EXPECT_EQ (e.reactivitySlider.getTextFromValue (0.5), "X0.50");
    EXPECT_EQ (e.reactivitySlider.getTextFromValue (10.0), "X10.0");
}

TEST_F (EditorFixture, TheReleaseBarShowsTheAutomaticReleaseButTheParameterKeepsTheUsersTime)
{
    auto& e = open();
    // The user's manual time is set first, so the test can see it survive the automatic readings.
    automate ("ReleaseTime", 120.0f);
    automate ("AutoRelease", 1.0f);
    tick();
    const auto engine = processor.getLimiter();
    ASSERT_NE (engine, nullptr);
    // Each reading is written straight into the engine in samples. For example, at an engine rate
    // of 96000 Hz, 63 ms gives lround(6048.0) = 6048, and the bar must show exactly 63 again.
    for (const int ms : { 63, 410, 7 })
    {
        // In the engine's own (oversampled) samples.
        engine->releaseTimeSamples = static_cast<std::int64_t> (std::lround (ms * engine->sampleRate / 1000.0f));
        processor.timerCallback(); // the processor's own timer, as the host's message loop runs it
        // All three steps run before each check; the reading reaches the slider only after they
        // have run.
        tick();
        deliverPendingMessages();
        EXPECT_EQ (e.releaseTimeSlider.getValue(), static_cast<double> (ms)) << "the window shows the reading";
        EXPECT_EQ (parameter ("ReleaseTime"), 120.0f) << "the host's release time stays the user's";
    }

    // Back in manual mode the bar shows the user's time again, and the user's drag still reaches the parameter.
    automate ("AutoRelease", 0.0f);
    tick();
    EXPECT_EQ (e.releaseTimeSlider.getValue(), 120.0);
    // A value the user sets in manual mode must still reach the host parameter.
    e.releaseTimeSlider.setValue (300.0, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_EQ (parameter ("ReleaseTime"), 300.0f);
}

TEST_F (EditorFixture, ControlsMoveTheirParametersAndFollowAutomation)
{
    auto& e = open();
    automate ("PreGain", 4.5f);
    EXPECT_NEAR (e.preGainSlider.getValue(), 4.5, 1e-6);
    // ReleaseCurve 3 selects id 4. Box ids are the choice index plus one, as selecting id 2
    // writing 1.0 below also shows.
    automate ("ReleaseCurve", 3.0f);
    EXPECT_EQ (e.releaseCurveBox.getSelectedId(), 4);
    automate ("Threshold", -9.0f);
    // The automated threshold reaches both the slider and the display line.
    EXPECT_FLOAT_EQ (e.thresholdSlider.threshold, -9.0f);
    EXPECT_NEAR (e.visualization.threshold, -9.0f, 1e-3f);

    e.preGainSlider.setValue (-3.0, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_NEAR (parameter ("PreGain"), -3.0f, 1e-4f);
    e.releaseCurveBox.setSelectedId (2, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_EQ (parameter ("ReleaseCurve"), 1.0f);
    // Typed text takes effect only on the return key; both the parameter and the processor's
    // thresholdDb must follow it.
    e.thresholdSlider.thresholdEditor.setText ("-4", true);
    e.thresholdSlider.textEditorReturnKeyPressed (e.thresholdSlider.thresholdEditor);
    deliverPendingMessages();
    EXPECT_NEAR (parameter ("Threshold"), -4.0f, 1e-4f);
    EXPECT_NEAR (processor.thresholdDb.load(), -4.0f, 1e-4f);
}

TEST_F (EditorFixture, ShiftDragMatchesThePreGainButAutomationDoesNot)
{
    automate ("Threshold", -6.0f);
    auto& e = open();
    // The display starts at the threshold automated before opening.
    ASSERT_NEAR (e.visualization.threshold, -6.0f, 1e-3f);
    // From here Shift counts as held for every drag until the test clears it.
    e.shift = true;

    // The user drags the pointer 3 dB down with Shift held.
    e.thresholdSlider.minMaxSlider.setValue (e.visualization.converter->GetFloatFromLufs (-9.0f),
                                             juce::sendNotificationSync);
    deliverPendingMessages();
    // The threshold's -3 dB step from -6 to -9 shows up as a pre-gain of -3.
    EXPECT_NEAR (parameter ("Threshold"), -9.0f, 1e-3f);
    EXPECT_NEAR (parameter ("PreGain"), -3.0f, 1e-3f);

    // Host automation while Shift is held moves only the threshold.
    automate ("Threshold", -12.0f);
    EXPECT_NEAR (parameter ("PreGain"), -3.0f, 1e-3f);
    EXPECT_NEAR (e.visualization.threshold, -12.0f, 1e-3f);

    // Without Shift the pre-gain stays.
    e.shift = false;
    e.thresholdSlider.minMaxSlider.setValue (e.visualization.converter->GetFloatFromLufs (-10.0f),
                                             juce::sendNotificationSync);
    deliverPendingMessages();
    // Without Shift only the threshold moves: it goes to -10 while the pre-gain stays at -3.
    EXPECT_NEAR (parameter ("Threshold"), -10.0f, 1e-3f);
    EXPECT_NEAR (parameter ("PreGain"), -3.0f, 1e-3f);

    // Up 3 dB with Shift: up 3 dB.
    e.shift = true;
    e.thresholdSlider.minMaxSlider.setValue (e.visualization.converter->GetFloatFromLufs (-7.0f),
                                             juce::sendNotificationSync);
    deliverPendingMessages();
    // From -10 up to -7 is +3 dB, so the pre-gain climbs from -3 to 0.
    EXPECT_NEAR (parameter ("PreGain"), 0.0f, 1e-3f);
}

TEST_F (EditorFixture, TheThresholdLineStartsAtTheStoredThreshold)
{
    // Set directly on the processor rather than through the parameter.
    processor.thresholdDb = 0.0f;
    auto& e = open();
    EXPECT_EQ (e.visualization.threshold, 0.0f);
    close();
    // Automated while no editor is open. The next editor must start from the stored -20, not from
    // the 0 the last one showed.
    automate ("Threshold", -20.0f);
    auto& again = open();
    EXPECT_NEAR (again.visualization.threshold, -20.0f, 1e-3f);
}

TEST_F (EditorFixture, PreGainIsAKnobWhilePressed)
{
    auto& e = open();
    // A press on the pre-gain slider turns it into a rotary knob and hides its text box and label.
    // Release restores the vertical slider with its text below.
    e.mouseDown (mouseEventAt (e.preGainSlider, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
    EXPECT_EQ (e.preGainSlider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (e.preGainSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (e.preGainLabel.isVisible());

    e.mouseUp (mouseEventAt (e.preGainSlider, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
    EXPECT_EQ (e.preGainSlider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (e.preGainSlider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (e.preGainLabel.isVisible());

    // A press elsewhere leaves it alone.
    e.mouseDown (mouseEventAt (e.releaseTimeSlider, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    EXPECT_EQ (e.preGainSlider.getSliderStyle(), juce::Slider::LinearVertical);
}

TEST_F (EditorFixture, AboutPanelGrowsAndRestoresTheCollapsedWindow)
{
    // Collapsed, the window starts at 190 by 135.
    processor.isViewExpanded = false;
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 190);
    // The about panel takes 450 by 460 and fixes the size until OK returns the window to its
    // collapsed size.
    e.buttonClicked (&e.infoButton);
    EXPECT_TRUE (e.informationWindow.isVisible());
    EXPECT_EQ (e.getWidth(), 450);
    EXPECT_EQ (e.getHeight(), 460);
    EXPECT_FALSE (e.isResizable());
    e.informationWindow.buttonClicked (&e.informationWindow.okButton);
    EXPECT_EQ (e.getWidth(), 190);
    EXPECT_EQ (e.getHeight(), 135);
}

TEST_F (EditorFixture, ClosingWithAPanelOpenStoresTheSizeFromBeforeIt)
{
    processor.windowWidth = 300;
    processor.windowHeight = 300;
    auto& e = open();
    e.buttonClicked (&e.infoButton);
    ASSERT_EQ (e.getWidth(), 450);
    close();
    // The stored size is the 300 by 300 from before the panel, not the 450-wide panel size.
    EXPECT_EQ (processor.windowWidth.load(), 300);
    EXPECT_EQ (processor.windowHeight.load(), 300);
}

TEST_F (EditorFixture, ErrorPanelIsShownOnce)
{
    auto& e = open();
    // Reported before the listener is added and before any tick, so the first tick that sees it
    // opens the panel.
    processor.exceptionStatus.report ("worker failed");
    int openings = 0;
    struct Counter : BlurBackgroundComponent::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent*, bool visible) override
        {
            count += visible ? 1 : 0;
        }
    } counter (openings);
    e.errorWindow.addListener (&counter);
    // All five ticks see the same error, but the counter must record only one change to visible.
    tick (5);
    EXPECT_TRUE (e.errorWindow.isVisible());
    EXPECT_EQ (e.errorWindow.message, "worker failed");
    EXPECT_EQ (openings, 1);
}

TEST_F (EditorFixture, WithoutEngineATickChangesNoReadoutButShowsAnError)
{
    // Never prepared, so the processor has no engine for the tick to read.
    KoluLimiterAudioProcessor unprepared;
    TestEditor e (unprepared);
    e.stopTimer();
    const auto before = e.truePeakValueLabel.getText();
    // With no engine and no error, a tick leaves the readout text as it was and opens no panel.
    e.timerCallback();
    EXPECT_EQ (e.truePeakValueLabel.getText(), before);
    EXPECT_FALSE (e.errorWindow.isVisible());

    // An error raised before the host ever prepared the processor.
    unprepared.exceptionStatus.report ("raised before any engine");
    // The error path works without an engine: the panel opens while the readout still stays
    // unchanged.
    e.timerCallback();
    EXPECT_EQ (e.truePeakValueLabel.getText(), before);
    EXPECT_TRUE (e.errorWindow.isVisible());
    EXPECT_EQ (e.errorWindow.message, "raised before any engine");
}

TEST_F (EditorFixture, ReadoutsHoldAndFallWhenStopped)
{
    auto& e = open();
    auto engine = processor.getEngineSlot().get();
    ASSERT_NE (engine, nullptr);
    {
        // The peak list is shared with the engine and guarded by its mutex, so the test pushes
        // under the same lock.
        const std::lock_guard lock (engine->truePeakDisplayMutex);
        engine->truePeakDisplay.push_back (-2.0f);
    }
    // With limiting active, one tick shows the pushed value as -2.0.
    processor.limitingActive = true;
    tick();
    EXPECT_EQ (e.truePeakValueLabel.getText(), "-2.0");

    processor.limitingActive = false;
    // After stopping, 18 ticks still hold -2.0; the 19th falls to minus infinity.
    tick (18);
    EXPECT_EQ (e.truePeakValueLabel.getText(), "-2.0");
    tick();
    EXPECT_EQ (e.truePeakValueLabel.getText(), juce::String (minusInfinity, 1));
}

TEST_F (EditorFixture, PlayPauseOnlyWhenFreeRunningAndSyncResets)
{
    auto& e = open();
    // While synced to the host, play/pause leaves limitingActive alone.
    processor.IsSynchronisedToHost = true;
    processor.limitingActive = false;
    e.buttonClicked (&e.playPauseButton);
    EXPECT_FALSE (processor.limitingActive.load());

    const auto before = processor.getEngineSlot().get();
    // Turning sync off must put a new engine into the slot, so the pointer differs.
    e.buttonClicked (&e.syncButton);
    EXPECT_FALSE (processor.IsSynchronisedToHost.load());
    EXPECT_NE (processor.getEngineSlot().get(), before) << "sync toggling resets the limiter";

    // Now free-running, play/pause starts limiting.
    e.buttonClicked (&e.playPauseButton);
    EXPECT_TRUE (processor.limitingActive.load());
}

TEST_F (EditorFixture, DisplayRefreshFollowsTheEnginesChannels)
{
    auto& e = open();
    e.setSize (800, 600);
    for (const int channels : { 2, 6, 2 })
    {
        // Replacing the engine changes the channel count 2, 6, 2, so the meters must both grow and
        // shrink on the next tick.
        processor.getEngineSlot().replace (makeIdleEngine (channels));
        tick();
        EXPECT_EQ (e.visualization.channelMeters.size(), static_cast<size_t> (channels));
    }
}

TEST_F (EditorFixture, WindowsOfSeveralInstancesClosedInAnyOrderLeaveALiveDefaultLook)
{
    // The look every test of this program draws with as the framework's default.
    const auto* const before = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Every order of closing two windows (2 orders) and three windows (6 orders).
    const std::vector<std::vector<int>> closingOrders{ { 0, 1 },    { 1, 0 },    { 0, 1, 2 }, { 0, 2, 1 },
                                                       { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
    for (const auto& order : closingOrders)
    {
        juce::String label ("closed in the order");
        for (const auto index : order)
            label << " " << index;
        SCOPED_TRACE (label);

        std::vector<std::unique_ptr<KoluLimiterAudioProcessor>> instances;
        std::vector<std::unique_ptr<TestEditor>> windows;
        // One processor and one window for each position in the order.
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            instances.push_back (std::make_unique<KoluLimiterAudioProcessor>());
            windows.push_back (std::make_unique<TestEditor> (*instances.back()));
            windows.back()->stopTimer();
        }
        for (const auto& window : windows)
        {
            // While any window is open, all windows share one look, and that look is installed as
            // the framework default.
            EXPECT_EQ (&window->editorLookAndFeel, &windows.front()->editorLookAndFeel) << "one look per process";
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &window->editorLookAndFeel);
        }
        // Windows close in the given order; messages are delivered after each close, so whatever
        // that close queued runs before the next one.
        for (const auto index : order)
        {
            windows[(std::size_t) index].reset();
            deliverPendingMessages();
        }
        // Once all windows are closed, the default look must be the one from before.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);

        // The next window and a tooltip-like component without a look of its own draw with live looks.
        TestEditor next (processor);
        next.stopTimer();
        juce::Label plain ("plain", "drawn with the default");
        // Both renders must yield valid images after all the earlier windows are gone.
        const auto window = renderComponent (next, 800, 600);
        const auto text = renderComponent (plain, 200, 30);
        EXPECT_TRUE (window.isValid());
        EXPECT_TRUE (text.isValid());
    }
}

TEST_F (EditorFixture, OpenAndClose100TimesWithPanelsAndPressesUnderWay)
{
    // Rounds cycle through four actions, so each runs 25 times before close().
    for (int round = 0; round < 100; ++round)
    {
        auto& e = open();
        tick();
        switch (round % 4)
        {
            case 0:
                e.buttonClicked (&e.infoButton);
                break;
            case 1:
                e.mouseDown (mouseEventAt (e.preGainSlider, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
                break;
            // The value differs every round, from 0.302 on round 2 to 0.398 on round 98, so each
            // setValue is a real change.
            case 2:
                // A drag whose reply is still in the message queue when the window goes.
                e.thresholdSlider.minMaxSlider.setValue (0.3 + 0.001 * round, juce::sendNotificationSync);
                break;
            // Reports an error and ticks once, so the error panel is open when the window closes.
            default:
                processor.exceptionStatus.report ("shown at close");
                tick();
                break;
        }
        close();
    }
    // Runs messages left over from destroyed editors; the check after it only needs the processor
    // to still hold a positive width.
    deliverPendingMessages();
    EXPECT_GT (processor.windowWidth.load(), 0);
}

} // namespace
} // namespace kolu::test::limiter_editor_test
namespace kolu::test::limiter_editor_test
{
namespace
{
// The readout panel (box, captions, values and units) covers no control of the pre-gain and release groups, the
// release frame runs outside the panel and round its own controls, and the pre-gain slider has the size its layout
// gives it, 35 pixels by two thirds of the box's height, every point of it taking the mouse.
TEST_F (EditorFixture, PanelsCoverNoFrameOrControl)
{
    struct Case
    {
        int width, height;
        const char* label;
    };
    // Default, largest and collapsed sizes; at each, the readout panel must stay clear of the
    // controls.
    const Case cases[] = {
        { 800, 600, "the default size" },
        { 10240, 10240, "the largest size" },
        { 190, 135, "collapsed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        processor.windowWidth = c.width;
        processor.windowHeight = c.height;
        auto& e = open();
        tick (2);
        ASSERT_EQ (e.getWidth(), c.width);

        // The box's outline is taken as its bounding rectangle; the six caption, value and unit
        // labels are then added to the panel list.
        const auto box = e.readoutBox.getRectangle().getBoundingBox();
        std::vector<juce::Rectangle<float>> panel{ box };
        for (auto* part : std::initializer_list<juce::Component*>{ &e.truePeakLabel, &e.gainReductionLabel,
                                                                   &e.truePeakValueLabel, &e.gainReductionValueLabel,
                                                                   &e.truePeakUnitLabel, &e.gainReductionUnitLabel })
            panel.push_back (part->getBoundsInParent().toFloat());
        const std::initializer_list<juce::Component*> controls{ &e.preGainSlider,     &e.preGainLabel,
                                                                &e.releaseLabel,      &e.autoReleaseButton,
                                                                &e.releaseTimeSlider, &e.reactivitySlider,
                                                                &e.releaseCurveBox };
        // Every control is tested against every part of the panel, box and labels alike.
        for (auto* control : controls)
            for (const auto& part : panel)
                EXPECT_FALSE (part.intersects (control->getBounds().toFloat()))
                    << control->getBounds().toString() << " under the panel's " << part.toString();

        // The frame: none of its lines enters the box, the area it closes lies outside it, and it holds the release
        // controls.
        const auto& frame = e.releaseBracket.getPath();
        int boxPointsFramed = 0;
        // Samples the box at pixel centres (the +0.5) and counts those the closed frame path
        // contains.
        for (auto y = box.getY() + 0.5f; y < box.getBottom(); y += 1.0f)
            for (auto x = box.getX() + 0.5f; x < box.getRight(); x += 1.0f)
                boxPointsFramed += frame.contains (x, y) ? 1 : 0;
        EXPECT_EQ (boxPointsFramed, 0) << "points of the box inside the release frame";
        // The flattening iterator turns the frame's curves into straight segments, so each one can
        // be tested against the box.
        for (juce::PathFlatteningIterator segment (frame); segment.next();)
            EXPECT_FALSE (box.intersects (juce::Line<float> (segment.x1, segment.y1, segment.x2, segment.y2)))
                << "a frame line from " << segment.x1 << ", " << segment.y1 << " to " << segment.x2 << ", "
                << segment.y2;
        // The centre of each of these four release controls must lie inside the frame.
        for (auto* control : std::initializer_list<juce::Component*>{ &e.releaseLabel, &e.autoReleaseButton,
                                                                      &e.releaseTimeSlider, &e.releaseCurveBox })
            EXPECT_TRUE (frame.contains (control->getBounds().getCentre().toFloat()))
                << control->getBounds().toString() << " outside the release frame";

        const auto B = e.readoutBox.getBounds();
        // At width 800 the slider's x is 800 - 140 - 50 + 5 = 615. Its height uses integer
        // division: a 100-pixel box gives 2 * 33 = 66.
        EXPECT_EQ (e.preGainSlider.getBounds(),
                   juce::Rectangle<int> (e.getWidth() - 140 - 50 + 5, B.getY() + 1, 35, 2 * (B.getHeight() / 3)));
        e.setVisible (true); // hit tests find visible components only
        int elsewhere = 0;
        for (int y = 0; y < e.preGainSlider.getHeight(); ++y)
            for (int x = 0; x < e.preGainSlider.getWidth(); ++x)
            {
                // Every pixel of the slider is hit-tested from the editor; a hit on the slider or
                // on one of its children counts as the slider's own.
                const auto* hit = e.getComponentAt (e.preGainSlider.getPosition() + juce::Point<int> (x, y));
                elsewhere += hit == &e.preGainSlider || e.preGainSlider.isParentOf (hit) ? 0 : 1;
            }
        EXPECT_EQ (elsewhere, 0) << "points of the pre-gain slider that another component takes";
        close();
    }
}
} // namespace
} // namespace kolu::test::limiter_editor_test
