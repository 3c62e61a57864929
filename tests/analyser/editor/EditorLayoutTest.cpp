/*
 * Tests how the analyser's editor lays itself out from the processor's stored state, and what it
 * writes back to that state. Each test builds a processor, sets its atomic flags and stored window
 * size, and opens an editor. It then checks the bounds, visibility, captions, colours and timer
 * settings of the components. Several tests close the editor first and then read the processor,
 * which shows that the size and series flags are handed back when the editor is destroyed. The
 * panel tests register a BlurBackgroundComponent with panelSizing, which grows and locks the
 * window while the panel shows and restores it when the panel closes.
 */
#include "EditorTestSupport.h"
#include "SuiteTitle.h"

#include <functional>

namespace kolu::editor_layout_test
{
namespace
{
using test::openEditor;

// Packs width and height into one Point, so a single EXPECT_EQ compares both and prints both on
// failure.
juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

TEST (AnalyserEditorLayout, OpensInTheStoredLayoutWithItsRateAndHoldLength)
{
    // Each row gives the stored expanded flag and size, the size the editor must open at, and the
    // timer rate and hold length expected in that mode.
    struct Case
    {
        bool expanded;
        juce::Point<int> stored, opened;
        int rateHz, holdLength;
        const char* label;
    };
    // The collapsed row ignores its stored 800 x 600 and opens at 475 x 165. The out-of-limits row
    // shows the stored size being clamped: width 0 rises to 260 and height 99999 falls to 10240.
    const Case cases[] = {
        { false, { 800, 600 }, { 475, 165 }, 10, 10, "collapsed" },
        { true, { 800, 600 }, { 800, 600 }, 20, 18, "expanded" },
        { true, { 0, 99999 }, { 260, 10240 }, 20, 18, "a stored size out of the limits" },
        { true, { 500, 400 }, { 500, 400 }, 20, 18, "a small expanded window" },
    };
    for (const auto& c : cases)
    {
        KoluLoudnessSuiteAudioProcessor processor;
        // Every field is stored before the editor is constructed, because the constructor reads it
        // to choose the first size and mode.
        processor.IsViewExpanded.store (c.expanded);
        processor.WindowWidth.store (c.stored.x);
        processor.WindowHight.store (c.stored.y);
        auto editor = std::make_unique<KoluLoudnessSuiteAudioProcessorEditor> (processor);
        EXPECT_EQ (sizeOf (*editor), c.opened) << c.label;
        EXPECT_EQ (editor->timerRateHz, c.rateHz) << c.label;
        // The interval in milliseconds is derived as 1000 / rate: 10 Hz gives 100 ms and 20 Hz
        // gives 50 ms.
        EXPECT_EQ (editor->getTimerInterval(), 1000 / c.rateHz) << c.label;
        EXPECT_EQ (editor->truePeakValue.holdLength, c.holdLength) << c.label;
        EXPECT_EQ (editor->momentaryValue.holdLength, c.holdLength) << c.label;
        EXPECT_EQ (editor->visualization.isVisible(), c.expanded) << c.label;
        // An ordinary window opens on live readings, so the switch is off and the caption lacks
        // the "Max" prefix.
        EXPECT_EQ (editor->liveMaxSwitch.getToggleState(), false) << c.label;
        EXPECT_EQ (editor->truePeakButton.captionLabel.getText(), "True Peak") << c.label;
    }
}

TEST (AnalyserEditorLayout, AnAudioSuiteWindowIsAtLeast475WideAndShowsMaxima)
{
    KoluLoudnessSuiteAudioProcessor processor;
    // An offline (AudioSuite) instance, set before opening, since the editor reads the flag when
    // it is built.
    processor.isAudioSuite = true;
    processor.IsViewExpanded.store (false);
    processor.WindowWidth.store (300);
    processor.WindowHight.store (500);
    auto editor = openEditor (processor);

    // A collapsed window would be 475 x 165, but here the stored width of 300 is raised to 475 and
    // the stored height of 500 is kept.
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (475, 500));
    // Opening in this mode turns the processor's ShowMaxValues on, and with it the switch and the
    // "Max" captions checked below.
    EXPECT_TRUE (processor.ShowMaxValues.load());
    EXPECT_TRUE (editor->liveMaxSwitch.getToggleState());
    EXPECT_EQ (editor->truePeakButton.captionLabel.getText(), "Max True Peak");
    EXPECT_EQ (editor->momentaryButton.captionLabel.getText(), "Max Momentary");
    EXPECT_FALSE (editor->syncButton.isVisible());
    EXPECT_FALSE (editor->playPauseButton.isVisible());
    EXPECT_FALSE (editor->expandButton.isVisible());
    // The header from W - 84: scale, reset, menu.
    EXPECT_EQ (editor->scaleButton.getBounds(), juce::Rectangle<int> (475 - 84, 10, 20, 20));
    EXPECT_EQ (editor->resetButton.getBounds(), juce::Rectangle<int> (475 - 56, 10, 20, 20));
    // Each header button is 20 wide on a 28-pixel pitch, so the menu ends 8 pixels short of the
    // right edge.
    EXPECT_EQ (editor->menuButton.getBounds(), juce::Rectangle<int> (475 - 28, 10, 20, 20));
    EXPECT_TRUE (editor->title.isVisible());
}

// Widths of 288 and below shrink the title to 20 pixels; one pixel more gives it 110.
TEST (AnalyserEditorLayout, NarrowsTheTitleAtMost288Wide)
{
    struct Case
    {
        int width, titleWidth;
    };
    for (const auto& c : { Case{ 288, 20 }, Case{ 289, 110 } })
    {
        KoluLoudnessSuiteAudioProcessor processor;
        processor.WindowWidth.store (c.width);
        processor.WindowHight.store (600);
        auto editor = openEditor (processor);
        ASSERT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->title.getWidth(), c.titleWidth) << c.width;
        // width - 168 + 140 = width - 28, for example 260 at 288. The expand button therefore
        // keeps its place from the right edge whether or not the title narrows.
        EXPECT_EQ (editor->expandButton.getX(), c.width - 168 + 5 * 28) << c.width;
    }
}

// The views' title image names the program; the analyser's window shows its own product.
TEST (AnalyserEditorLayout, ShowsTheSuitesOwnTitle)
{
    KoluLoudnessSuiteAudioProcessor processor;
    auto editor = openEditor (processor);
    const auto shown = editor->title.titleImage;
    const auto expected = analyser::suiteTitleImage();
    // The sizes are asserted equal first, so the pixel loop stays inside both images.
    ASSERT_EQ (shown.getBounds(), expected.getBounds());
    // Mismatches are counted rather than stopped at, so a failure reports how many pixels differ.
    int differing = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (AnalyserEditorLayout, PlacesTheValueButtonsInAColumnOrTwoRows)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.WindowWidth.store (800);
    processor.WindowHight.store (600);
    auto editor = openEditor (processor);
    // A column 2 pixels under the limiter frame: true peak, short term, momentary, RMS.
    const auto top = editor->limiterBox.getBounds().getBottom() + 2;
    // The column starts within one pixel of 156.
    EXPECT_NEAR (top, 60 + 75 + 19 + 2, 1);
    // x = 800 - 10 - 100 = 690: a 100-wide column with a 10-pixel right margin.
    EXPECT_EQ (editor->truePeakButton.getBounds(), juce::Rectangle<int> (690, top, 100, 50));
    EXPECT_EQ (editor->shortTermButton.getBounds(), juce::Rectangle<int> (690, top + 50, 100, 50));
    // RMS sits three 50-pixel rows under true peak, which leaves top + 100 for the momentary
    // button between them.
    EXPECT_EQ (editor->rmsButton.getBounds(), juce::Rectangle<int> (690, top + 150, 100, 50));
    // The visualization fills what is left of the column: x from 10 to 690 and y from 40 to 590.
    EXPECT_EQ (editor->visualization.getBounds(), juce::Rectangle<int> (10, 40, 680, 550));

    // The flag is stored before setSize, so the resize lays out the collapsed grid.
    processor.IsViewExpanded.store (false);
    editor->setSize (475, 165);
    // C = 40 and the integrated reading ends at 160: P = (160 - 40 - 10) / 3 = 36.
    EXPECT_EQ (editor->truePeakButton.getBounds(), juce::Rectangle<int> (10, 50, 100, 36));
    EXPECT_EQ (editor->shortTermButton.getBounds(), juce::Rectangle<int> (10, 96, 100, 36));
    EXPECT_EQ (editor->momentaryButton.getBounds(), juce::Rectangle<int> (120, 50, 100, 36));
    EXPECT_EQ (editor->rmsButton.getBounds(), juce::Rectangle<int> (120, 96, 100, 36));
    EXPECT_FALSE (editor->visualization.isVisible());
}

TEST (AnalyserEditorLayout, TakesTheSeriesFlagsAndGivesThemBack)
{
    KoluLoudnessSuiteAudioProcessor processor;
    {
        auto editor = openEditor (processor);
        const auto& visible = editor->visualization.historyView.graphVisible;
        EXPECT_TRUE (visible[0] && visible[1] && visible[2]);
        EXPECT_FALSE (visible[3]) << "RMS starts off";
        // Series 0 is turned off and series 3 (RMS) on. Afterwards IsButton1Solo and IsButton4Solo
        // mirror these two flags.
        editor->visualization.historyView.graphVisible[0] = false;
        editor->visualization.historyView.graphVisible[3] = true;
        editor->visualization.converter->verticalScaling = 60.0f;
        editor->setSize (700, 500);
    }
    EXPECT_FALSE (processor.IsButton1Solo.load());
    EXPECT_TRUE (processor.IsButton4Solo.load());
    EXPECT_EQ (processor.VerticalScaling.load(), 60.0f);
    EXPECT_EQ (processor.WindowWidth.load(), 700);
    EXPECT_EQ (processor.WindowHight.load(), 500);
}

// A window that grows for a panel as the settings window will make it.
TEST (AnalyserEditorLayout, GrowsForAPanelLocksAndRestores)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.IsViewExpanded.store (false);
    auto editor = openEditor (processor);
    BlurBackgroundComponent panel;
    editor->addChildComponent (panel);
    // The panel's size is 640 x 570. Showing the panel grows the window to it and locks resizing;
    // closing it brings back 475 x 165 and resizing.
    editor->panelSizing.registerPanel (panel, 640, 570, *editor);

    panel.show();
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (640, 570));
    EXPECT_FALSE (editor->isResizable());
    panel.close();
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (475, 165));
    EXPECT_TRUE (editor->isResizable());
}

TEST (AnalyserEditorLayout, ClosedWithAPanelOpenStoresTheSizeFromBeforeIt)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.WindowWidth.store (500);
    processor.WindowHight.store (400);
    {
        auto editor = openEditor (processor);
        // reset() at the end destroys the editor while the panel is still showing. The panel
        // itself goes only at the end of the block.
        auto panel = std::make_unique<BlurBackgroundComponent>();
        editor->addChildComponent (*panel);
        editor->panelSizing.registerPanel (*panel, 640, 570, *editor);
        panel->show();
        ASSERT_EQ (sizeOf (*editor), juce::Point<int> (640, 570));
        editor.reset();
    }
    // The stored size is the one from before the panel, not 640 x 570.
    EXPECT_EQ (processor.WindowWidth.load(), 500);
    EXPECT_EQ (processor.WindowHight.load(), 400);
}

TEST (AnalyserEditorLayout, ClosingCollapsedLeavesTheExpandedSize)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.IsViewExpanded.store (false);
    processor.WindowWidth.store (900);
    processor.WindowHight.store (700);
    // A collapsed window opened and closed at once must not overwrite the stored expanded size of
    // 900 x 700.
    openEditor (processor).reset();
    EXPECT_EQ (processor.WindowWidth.load(), 900);
    EXPECT_EQ (processor.WindowHight.load(), 700);
}

TEST (AnalyserEditorLayout, ASizeChangedWhileOpenComesBackFromTheHostsState)
{
    // The host saves its state while the window is open, then restores it into a new instance and opens its window.
    struct Case
    {
        const char* label;
        // Held as a std::function so each row can resize through a different path.
        std::function<void (KoluLoudnessSuiteAudioProcessorEditor&)> resize;
        bool panelOpen; // a panel grows the window after the resize
        juce::Point<int> expected;
    };
    // In the third row a panel grows the window to 640 x 570 after the resize, yet the restored
    // instance must open at 500 x 400.
    const Case cases[] = {
        { "by the host (the window manager)", [] (auto& e) { e.setSize (1000, 700); }, false, { 1000, 700 } },
        { "by the corner",
          [] (auto& e) {
              // setBoundsConstrained passes through the editor's constrainer, as a drag of the
              // resize corner does.
              e.setBoundsConstrained ({ 0, 0, 640, 480 });
          },
          false,
          { 640, 480 } },
        { "then grown by a panel", [] (auto& e) { e.setSize (500, 400); }, true, { 500, 400 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::MemoryBlock state;
        {
            KoluLoudnessSuiteAudioProcessor first;
            // Declared before the editor, so the editor is destroyed first at the end of the block
            // while the panel is still alive.
            BlurBackgroundComponent panel;
            auto editor = openEditor (first);
            c.resize (*editor);
            if (c.panelOpen)
            {
                editor->addChildComponent (panel);
                editor->panelSizing.registerPanel (panel, 640, 570, *editor);
                panel.show();
                ASSERT_EQ (sizeOf (*editor), juce::Point<int> (640, 570));
            }
            // The state is taken while the editor is still open, so the new size must already be
            // in the processor by this point.
            first.getStateInformation (state);
        }
        KoluLoudnessSuiteAudioProcessor second;
        second.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        const auto editor = openEditor (second);
        EXPECT_EQ (editor->getWidth(), c.expected.x);
        EXPECT_EQ (editor->getHeight(), c.expected.y);
    }
}

TEST (AnalyserEditorLayout, ListsTheFixedPresetNamesFirst)
{
    MeterWarningPreset tidal, spotify, ebu;
    tidal.preset.Name = "TIDAL";
    spotify.preset.Name = "Spotify";
    ebu.preset.Name = "EBU R-128 v.3";
    // The three presets are given with EBU between the other two. The result has 19 names, and the
    // last two are TIDAL then Spotify.
    const auto names = KoluLoudnessSuiteAudioProcessorEditor::presetNamesFor ({ tidal, ebu, spotify });
    ASSERT_EQ (names.size(), 19);
    EXPECT_EQ (names[10], "TIDAL / Spotify");
    EXPECT_EQ (names[17], "TIDAL");
    EXPECT_EQ (names[18], "Spotify");
}

TEST (AnalyserEditorLayout, SharesOneLookAndFeelBetweenWindows)
{
    KoluLoudnessSuiteAudioProcessor first, second;
    auto one = openEditor (first);
    auto two = openEditor (second);
    // Both editors point to the same LookAndFeel instance.
    EXPECT_EQ (&one->getLookAndFeel(), &two->getLookAndFeel());
    one.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &two->getLookAndFeel())
        << "closing one window leaves the other's look the default";
    two.reset();
    // After the last window closes, the default is no longer a LookAndFeelOstra.
    EXPECT_EQ (dynamic_cast<LookAndFeelOstra*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the last window takes the shared look out of the default before it goes";
}
TEST (AnalyserEditorLayout, TheSwitchesAreTheHouseSwitchesInTheirPlaces)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.IsViewExpanded.store (true);
    processor.WindowWidth.store (800);
    processor.WindowHight.store (600);
    auto editor = openEditor (processor);

    // A reference to each switch, with its captions, its own active colour and where its captions
    // are drawn. The normal and highlight colours checked below are the same for both switches.
    struct Case
    {
        ToggleSwitch& toggle;
        const char* on;
        const char* off;
        juce::uint32 active;
        bool outside;
    };
    for (const auto& c : { Case{ editor->liveMaxSwitch, "Max", "Live", 0xff59516e, false },
                           Case{ editor->limiterSwitch, "Limit", "Bypass", 0xffa62c6e, true } })
    {
        SCOPED_TRACE (c.on);
        EXPECT_EQ (c.toggle.onCaption, c.on);
        EXPECT_EQ (c.toggle.offCaption, c.off);
        EXPECT_EQ (c.toggle.normalColour, juce::Colour (0xff59516e));
        EXPECT_EQ (c.toggle.highlightColour, juce::Colour (0xffe0dfe4));
        EXPECT_EQ (c.toggle.activeColour, juce::Colour (c.active));
        EXPECT_EQ (c.toggle.captionsOutside, c.outside);
        EXPECT_TRUE (c.toggle.isVisible());
    }
    // Under the loudness range, inside the limiter's frame; 30 x 12 under the RMS button.
    const auto range = editor->loudnessRangeBox.getBounds();
    EXPECT_EQ (editor->limiterSwitch.getBounds(),
               juce::Rectangle<int> (range.getX() + 8, range.getBottom() + 6, range.getWidth() - 4, 9));
    EXPECT_EQ (editor->liveMaxSwitch.getBounds(),
               juce::Rectangle<int> (editor->rmsButton.getRight() - 30, editor->rmsButton.getBottom() + 2, 30, 12));

    // The limiter's accent colour marks the caption of its state: "Bypass" left of the knob, "Limit" right of it.
    const auto accentPixels = [&] (bool limiting)
    {
        editor->limiterSwitch.setToggleState (limiting, juce::dontSendNotification);
        const auto image = editor->limiterSwitch.createComponentSnapshot (editor->limiterSwitch.getLocalBounds());
        // The captions' places beside the small pill in the middle.
        const int pill = 2 * image.getHeight() - 2;
        const int x0 = (image.getWidth() - pill) / 2;
        std::pair<int, int> leftRight{ 0, 0 };
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Counts only opaque, reddish pixels with little green and some blue, which the
                // limiter's active colour satisfies.
                if (p.getAlpha() <= 128 || p.getRed() <= 120 || p.getGreen() >= 90 || p.getBlue() <= 70)
                    continue;
                // A 4-pixel gap left of x0 and a 2-pixel gap right of the pill are counted on
                // neither side, so the knob's edges don't count as captions.
                if (x < x0 - 4)
                    ++leftRight.first;
                else if (x >= x0 + 2 + pill)
                    ++leftRight.second;
            }
        return leftRight;
    };
    const auto bypass = accentPixels (false);
    const auto limit = accentPixels (true);
    EXPECT_GT (bypass.first, 0);
    EXPECT_EQ (bypass.second, 0);
    EXPECT_EQ (limit.first, 0);
    EXPECT_GT (limit.second, 0);
}
} // namespace
} // namespace kolu::editor_layout_test

namespace kolu::editor_layout_test
{
namespace
{
// At the window's default size both level scales are 20 pixels wide and 450 high; labels drawn over each other there
// (-22 over the target's -23, 0 touching -1) are left out instead. The scales' own tests check that the glyphs stay
// within these areas.
TEST (AnalyserEditorLayout, ScaleLabelsAtTheDefaultSizeDoNotOverlap)
{
    KoluLoudnessSuiteAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (800, 600));
    // The target loudness of the current preset is expected as the lowest label on each scale.
    const auto target = processor.getCurrentPreset().preset.TargetIntegratedLoudness;

    for (auto* scale : { &editor->visualization.meterScale, &editor->visualization.graphScale })
    {
        SCOPED_TRACE (scale == &editor->visualization.meterScale ? "the meters' scale" : "the graph's scale");
        ASSERT_EQ (sizeOf (*scale), juce::Point<int> (20, 450));
        const auto& labels = scale->labels;
        // At least three labels, so the front and back labels are distinct entries.
        ASSERT_GE (labels.size(), 3u);
        EXPECT_EQ (labels.front().second, VerticalScale::getStringFromNumber (target)) << "the target is labelled";
        EXPECT_EQ (labels.back().second, "0") << "so is the top";
        // Every pair is compared once, i < j, so n labels give n(n - 1) / 2 checks.
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE (scale->getLabelArea (labels[i].first).intersects (scale->getLabelArea (labels[j].first)))
                    << labels[i].second << " and " << labels[j].second;
    }
}
} // namespace
} // namespace kolu::editor_layout_test
