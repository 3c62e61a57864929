/*
 * Drives the analyser's editor through its controls the way a user does and checks the processor's
 * state behind it: which meter is measuring, with which preset, and what the selector, notices and
 * flags show. Each test opens an editor on a fed processor and acts by clicking, choosing names or
 * calling the editor's callbacks, delivering pending messages where a change arrives
 * asynchronously. Meters are compared by pointer: a new pointer means the measurement restarted,
 * the same one means nothing was applied. breakSettingsFile makes the settings store fail so its
 * errors can be checked as notices.
 */
#include "EditorTestSupport.h"

#include "support/Interaction.h"

#include <limits>
#include <string>

namespace kolu::editor_actions_test
{
namespace
{
using test::click;
using test::deliverPendingMessages;
using test::openEditor;

juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

juce::File settingsFile() { return LoudnessAnalyserPluginSettings (MeterPreset::GetFactoryPresets (false)).getFile(); }

/** Every case starts and ends with no settings file, so that a stored last preset never reaches another test. */
class AnalyserEditorActions : public ::testing::Test
{
protected:
    void SetUp() override { settingsFile().deleteRecursively(); }
    void TearDown() override { settingsFile().deleteRecursively(); }

    /** A folder where the settings file should be: every read and write of the store fails. */
    static void breakSettingsFile()
    {
        // Deletes whatever is there first so the path is free for the folder; the file made inside
        // leaves the folder non-empty.
        const auto file = settingsFile();
        file.deleteRecursively();
        ASSERT_TRUE (file.createDirectory().wasOk());
        ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    }

    /** Chooses a name in the selector the way a pick from its list does. */
    static void choose (KoluLoudnessSuiteAudioProcessorEditor& editor, const juce::String& name)
    {
        // The asynchronous notification mimics a pick from the list, and deliverPendingMessages
        // then runs the selector's handler so the test sees its effect at once.
        editor.presetComboBox.setText (name, juce::sendNotificationAsync);
        deliverPendingMessages();
    }

    static bool showsNotice (KoluLoudnessSuiteAudioProcessorEditor& editor)
    {
        // A notice is the dialogue box with a message and only an OK button; a visible Yes button
        // would make it a question instead.
        return editor.dialogueBox.isVisible() && editor.dialogueBox.okButton.isVisible() &&
               !editor.dialogueBox.yesButton.isVisible() && editor.dialogueBox.message.isNotEmpty();
    }

    test::FedProcessor fed;
    KoluLoudnessSuiteAudioProcessor& processor = fed.processor;
};

TEST_F (AnalyserEditorActions, ThePresetSelectorAppliesOnlyAnotherName)
{
    struct Case
    {
        const char* chosen;
        bool applies;
        const char* applied; // the preset the meter then measures with, and the selector shows
    };
    // Choosing the name the meter already uses, with or without the star that marks a changed
    // preset, keeps the same meter. Another stored name is applied. A name no stored preset holds
    // falls back to the default preset but still counts as applied.
    const Case cases[] = {
        { "EBU R-128 v.3", false, "EBU R-128 v.3" },
        { "*EBU R-128 v.3", false, "EBU R-128 v.3" },
        { "ATSC A/85:2013", true, "ATSC A/85:2013" },
        { "TIDAL / Spotify", true, "EBU R-128 v.3" }, // a fixed name no preset holds: the default
    };
    for (const auto& c : cases)
    {
        // Calling SetUp() again deletes the settings file that the previous case's choice may have
        // written, so every case starts from the default preset.
        SetUp();
        test::FedProcessor local;
        auto& p = local.processor;
        auto editor = openEditor (p);
        deliverPendingMessages();
        // This is the meter pointer before the choice; a different pointer afterwards means a new
        // measurement started.
        const auto before = p.getMeter();
        ASSERT_NE (before, nullptr);

        EXPECT_NO_THROW (choose (*editor, c.chosen)) << c.chosen;
        const auto after = p.getMeter();
        EXPECT_EQ (after != before, c.applies) << c.chosen;
        EXPECT_EQ (juce::String (after->preset.Name), c.applied) << c.chosen;
        // An applied choice shows the applied preset's name, which differs from the chosen text in
        // the fallback case. An ignored choice leaves the chosen text as typed.
        EXPECT_EQ (editor->presetComboBox.getText(), c.applies ? juce::String (c.applied) : juce::String (c.chosen))
            << c.chosen;
        EXPECT_EQ (juce::String (p.getCurrentPreset().preset.Name), c.applied) << c.chosen;
        if (c.applies)
        {
            EXPECT_EQ (p.settings.GetLastPresetName(), c.applied) << c.chosen;
            // A newly applied preset starts a fresh meter at position 0.
            EXPECT_EQ (after->getCurrentPositionInMs(), 0u) << c.chosen;
        }
        EXPECT_FALSE (editor->dialogueBox.isVisible()) << c.chosen;
    }
}

TEST_F (AnalyserEditorActions, ThePresetReadsAsBeforeOnceTheHostStateIsSavedAndReloaded)
{
    // A preset chosen in the window, perhaps changed after, the host's state saved with the window open and restored
    // into a new instance: its window marks the preset exactly as the first one did. The short-form presets have a
    // short-term limit, which the stored session does not keep: an unchanged factory preset meters with its own
    // limit again, a changed one with none.
    struct Case
    {
        const char* chosen;
        float target; // NaN: the preset as stored
        const char* shown;
        float restoredLimit;
    };
    // NaN marks the cases that keep the preset as chosen; infinity is the meter's value for no
    // short-term limit.
    const float asStored = std::numeric_limits<float>::quiet_NaN();
    const float noLimit = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "EBU R-128 v.3", asStored, "EBU R-128 v.3", noLimit },
        { "EBU R-128 s1 v.3 (Short form content)", asStored, "EBU R-128 s1 v.3 (Short form content)", -17.5f },
        { "AES Streaming Recommendation (short form content)", asStored,
          "AES Streaming Recommendation (short form content)", -13.0f },
        { "EBU R-128 s1 v.3 (Short form content)", -20.0f, "*EBU R-128 s1 v.3 (Short form content)", noLimit },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.chosen) + (std::isnan (c.target) ? "" : ", another target"));
        SetUp();
        juce::MemoryBlock state;
        {
            test::FedProcessor first;
            auto editor = openEditor (first.processor);
            deliverPendingMessages();
            choose (*editor, c.chosen);
            if (!std::isnan (c.target))
            {
                auto changed = first.processor.getCurrentPreset();
                changed.preset.TargetIntegratedLoudness = c.target;
                // Restarting the meter with the changed preset and then asking the editor to show
                // it gives the starred name checked below.
                first.processor.resetMeter (changed.preset, changed.warnings, 400, Stereo);
                editor->showMeterPreset();
            }
            first.feed (1.0, -20.0f);
            ASSERT_EQ (editor->presetComboBox.getText(), juce::String (c.shown)) << "before the save";
            // The state is taken with the window still open, after audio has been fed.
            first.processor.getStateInformation (state);
        }

        test::FedProcessor second;
        second.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_FALSE (second.processor.exceptionStatus.exceptionOccurred.load());
        ASSERT_EQ (juce::String (second.processor.getMeter()->preset.Name), juce::String (c.chosen))
            << "the session was restored";
        // The short-form factory presets regain their own limit, -17.5 or -13 here, while the
        // changed one keeps none, which is infinity.
        EXPECT_EQ (second.processor.getMeter()->preset.ShortTermLoudnessLimit, c.restoredLimit)
            << "the short-term limit";
        auto editor = openEditor (second.processor);
        deliverPendingMessages();
        EXPECT_EQ (editor->presetComboBox.getText(), juce::String (c.shown)) << "after the reload";
    }
}

TEST_F (AnalyserEditorActions, ASettingsFileProblemInTheSelectorBecomesANotice)
{
    auto editor = openEditor (processor);
    const auto before = processor.getMeter();
    // The store is broken only after the editor is open, so only the choice itself meets the
    // unusable settings file.
    breakSettingsFile();

    EXPECT_NO_THROW (choose (*editor, "ATSC A/85:2013"));
    EXPECT_TRUE (showsNotice (*editor)) << editor->dialogueBox.message;
    // The choice may have been applied before the store failed to keep it: the selector shows what the meter
    // measures with, either way.
    const auto meter = processor.getMeter();
    EXPECT_EQ (editor->presetComboBox.getText(), juce::String (meter->preset.Name));
    EXPECT_TRUE (meter == before || juce::String (meter->preset.Name) == "ATSC A/85:2013");
    // A settings failure must stay a notice in the window and must not reach the processor's
    // exception status.
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load()) << "no error panel for a settings file";

    // OK dismisses the notice.
    click (editor->dialogueBox.okButton);
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST_F (AnalyserEditorActions, ShowsTheMetersOwnPresetWithoutNotifying)
{
    // A meter measuring with a changed factory preset, and one the store does not hold (a restored session's).
    auto changed = processor.getCurrentPreset();
    // A changed target under the factory name gives a preset that the selector shows with a
    // leading star.
    changed.preset.TargetIntegratedLoudness = -16.0f;
    processor.resetMeter (changed.preset, changed.warnings, 400, Stereo);
    auto editor = openEditor (processor);
    const auto meter = processor.getMeter();
    deliverPendingMessages();
    EXPECT_EQ (editor->presetComboBox.getText(), "*EBU R-128 v.3");
    // Showing the meter's preset must not feed back through the selector's handler and restart the
    // meter.
    EXPECT_EQ (processor.getMeter(), meter) << "the window's own text applies nothing";

    auto gone = changed;
    // Renaming the preset to a name the store lacks checks that the selector can show a preset it
    // does not list.
    gone.preset.Name = "Removed meanwhile";
    processor.resetMeter (gone.preset, gone.warnings, 400, Stereo);
    editor->showMeterPreset();
    deliverPendingMessages();
    EXPECT_EQ (editor->presetComboBox.getText(), "*Removed meanwhile");
    // The tooltip describes the preset being measured, starting with its target.
    EXPECT_TRUE (editor->presetComboBox.getTooltip().startsWith ("Integrated Loudness Target -16.0"));
    EXPECT_EQ (juce::String (processor.getMeter()->preset.Name), "Removed meanwhile");
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST (AnalyserEditorPresetNames, LeaveOutTheDialogueGatedPresets)
{
    MeterWarningPreset plain, gated;
    plain.preset.Name = "Mine";
    gated.preset.Name = "Netflix / Hulu"; // a fixed name, held by a gated preset
    gated.preset.UseDialogueGating = true;
    // Only the gated preset is left out; the factory default appears even though the list passed
    // in holds just these two presets.
    const auto names = KoluLoudnessSuiteAudioProcessorEditor::presetNamesFor ({ plain, gated });
    EXPECT_TRUE (names.contains ("Mine"));
    EXPECT_TRUE (names.contains ("EBU R-128 v.3"));
    EXPECT_FALSE (names.contains ("Netflix / Hulu"));
}

TEST_F (AnalyserEditorActions, ResetStartsAFreshMeter)
{
    auto editor = openEditor (processor);
    fed.feed (1.0, -20.0f);
    const auto before = processor.getMeter();
    // Feeding audio first gives the meter a nonzero position, so a position of 0 afterwards shows
    // a fresh meter rather than the old one.
    ASSERT_GT (before->getCurrentPositionInMs(), 0u);

    EXPECT_TRUE (click (editor->resetButton));
    const auto after = processor.getMeter();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_EQ (after->getCurrentPositionInMs(), 0u);
    // With no settings file, reset measures with the default preset.
    EXPECT_EQ (juce::String (after->preset.Name), "EBU R-128 v.3");
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST_F (AnalyserEditorActions, ResetNeedsNoReadableSettingsFile)
{
    auto editor = openEditor (processor);
    const auto before = processor.getMeter();
    // Reset must build its new meter even when the settings store can be neither read nor written.
    breakSettingsFile();
    EXPECT_NO_THROW (click (editor->resetButton));
    EXPECT_NE (processor.getMeter(), before);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
}

TEST_F (AnalyserEditorActions, TwelveInputsAreRefusedSoAResetStillMeters)
{
    // No layout carries twelve channels: the host is refused them, and the window meters the layout it keeps.
    KoluLoudnessSuiteAudioProcessor wide;
    // The host's request for twelve inputs is refused, so the processor keeps a stereo layout and
    // reset meters with that.
    ASSERT_FALSE (test::setInputCount (wide, 12));
    wide.prepareToPlay (48000.0, 512);
    auto editor = openEditor (wide);
    const auto before = wide.getMeter();
    ASSERT_NE (before, nullptr);
    EXPECT_NO_THROW (click (editor->resetButton));
    EXPECT_FALSE (showsNotice (*editor)) << editor->dialogueBox.message;
    EXPECT_NE (wide.getMeter(), before);
    EXPECT_EQ (wide.getMeter()->channelConfiguration.type, Stereo);
}

TEST_F (AnalyserEditorActions, ExpandAndCollapseKeepTheExpandedSize)
{
    // The stored size of the expanded window.
    processor.WindowWidth.store (800);
    processor.WindowHight.store (600);
    auto editor = openEditor (processor);
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (800, 600));

    EXPECT_TRUE (click (editor->expandButton));
    EXPECT_FALSE (processor.IsViewExpanded.load());
    // Collapsing shows the fixed 475 × 165 layout without touching the stored expanded size, and
    // it refreshes at 10 Hz instead of 20.
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (475, 165));
    EXPECT_EQ (processor.WindowWidth.load(), 800);
    EXPECT_EQ (processor.WindowHight.load(), 600);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_FALSE (editor->visualization.isVisible());
    EXPECT_EQ (editor->timerRateHz, 10);

    EXPECT_TRUE (click (editor->expandButton));
    EXPECT_TRUE (processor.IsViewExpanded.load());
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (800, 600));
    EXPECT_TRUE (editor->isResizable());
    EXPECT_TRUE (editor->visualization.isVisible());
    EXPECT_EQ (editor->timerRateHz, 20);
}

TEST_F (AnalyserEditorActions, ExpandingAWindowOpenedCollapsedUsesTheStoredSize)
{
    processor.IsViewExpanded.store (false);
    processor.WindowWidth.store (300);
    processor.WindowHight.store (200); // below the expanded layout's 390
    // On expanding, the height is raised to 390 while the stored width of 300 is kept, so the
    // stored size is only a starting point.
    auto editor = openEditor (processor);
    ASSERT_EQ (sizeOf (*editor), juce::Point<int> (475, 165));

    EXPECT_TRUE (click (editor->expandButton));
    EXPECT_TRUE (processor.IsViewExpanded.load());
    EXPECT_EQ (sizeOf (*editor), juce::Point<int> (300, 390));
    EXPECT_TRUE (editor->visualization.isVisible());
}

TEST_F (AnalyserEditorActions, SyncRestartsTheMeterAndPlayWorksOnlyUnsynchronised)
{
    processor.IsSynchronisedToHost.store (true);
    // The test starts synchronised and paused, so a play click that worked would show as
    // meteringActive turning true.
    processor.meteringActive.store (false);
    auto editor = openEditor (processor);

    EXPECT_TRUE (click (editor->playPauseButton));
    EXPECT_FALSE (processor.meteringActive.load()) << "play does nothing while synchronised";

    const auto before = processor.getMeter();
    EXPECT_TRUE (click (editor->syncButton));
    EXPECT_FALSE (processor.IsSynchronisedToHost.load());
    EXPECT_NE (processor.getMeter(), before) << "a sync change starts the measurement over";

    EXPECT_TRUE (click (editor->playPauseButton));
    EXPECT_TRUE (processor.meteringActive.load());
    EXPECT_TRUE (click (editor->playPauseButton));
    EXPECT_FALSE (processor.meteringActive.load());

    EXPECT_TRUE (click (editor->syncButton));
    EXPECT_TRUE (processor.IsSynchronisedToHost.load());
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST_F (AnalyserEditorActions, OpensTheSettingsAndAboutPanelsGrowingASmallWindow)
{
    struct Case
    {
        const char* action;
        juce::Point<int> minimum;
    };
    // The settings panel needs at least 640 × 570 and the information panel 450 × 460, both more
    // than the collapsed 475 × 165, so opening either one must grow the window.
    for (const auto& c : { Case{ "settings", { 640, 570 } }, Case{ "information", { 450, 460 } } })
    {
        processor.IsViewExpanded.store (false);
        auto editor = openEditor (processor);
        ASSERT_EQ (sizeOf (*editor), juce::Point<int> (475, 165));

        EXPECT_NO_THROW (editor->actionListenerCallback (c.action)) << c.action;
        BlurBackgroundComponent* panel = nullptr;
        if (juce::String (c.action) == "settings")
            panel = editor->settingsWindow.get();
        else
            panel = editor->informationWindow.get();
        ASSERT_NE (panel, nullptr) << c.action;
        EXPECT_TRUE (panel->isVisible()) << c.action;
        EXPECT_GE (editor->getWidth(), c.minimum.x) << c.action;
        EXPECT_GE (editor->getHeight(), c.minimum.y) << c.action;
        EXPECT_EQ (panel->getBounds(), editor->getLocalBounds()) << c.action;
        EXPECT_FALSE (editor->dialogueBox.isVisible()) << c.action;

        // Closing the panel brings the window back to its collapsed size.
        panel->close();
        EXPECT_EQ (sizeOf (*editor), juce::Point<int> (475, 165)) << c.action;

        // A second opening reuses the panel.
        editor->actionListenerCallback (c.action);
        EXPECT_TRUE (panel->isVisible()) << c.action;
        panel->close();
    }
}

TEST_F (AnalyserEditorActions, TheSettingsWindowsSaveAppliesThePresetAndLayout)
{
    auto editor = openEditor (processor);
    editor->actionListenerCallback ("settings");
    ASSERT_NE (editor->settingsWindow, nullptr);

    auto edited = processor.getCurrentPreset();
    edited.preset.TargetIntegratedLoudness = -18.0f;
    const auto before = processor.getMeter();
    // The save is called directly as the settings window's callback, with a target of -18 and an
    // RMS window of 600.
    EXPECT_NO_THROW (editor->settingsWindow->saveCallback (edited.preset, edited.warnings, 600, Stereo));

    const auto meter = processor.getMeter();
    EXPECT_NE (meter, before);
    EXPECT_FLOAT_EQ (meter->preset.TargetIntegratedLoudness, -18.0f);
    // The edited factory preset is now shown with a star.
    EXPECT_EQ (editor->presetComboBox.getText(), "*EBU R-128 v.3");
    EXPECT_EQ (processor.settings.GetRMSWindowLength(), 600);
    EXPECT_EQ (processor.getCurrentChannelConfiguration(), std::optional<ChannelConfigurationType> (Stereo));
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST_F (AnalyserEditorActions, ASettingsWindowSaveThatFailsBecomesANotice)
{
    auto editor = openEditor (processor);
    editor->actionListenerCallback ("settings");
    ASSERT_NE (editor->settingsWindow, nullptr);
    const auto before = processor.getMeter();
    breakSettingsFile();

    const auto edited = processor.getCurrentPreset();
    EXPECT_NO_THROW (editor->settingsWindow->saveCallback (edited.preset, edited.warnings, 600, Stereo));
    EXPECT_TRUE (showsNotice (*editor)) << editor->dialogueBox.message;
    // A failed save keeps the old meter.
    EXPECT_EQ (processor.getMeter(), before);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
}

} // namespace
} // namespace kolu::editor_actions_test

namespace kolu::editor_actions_test
{
namespace
{
using test::click;
using test::openEditor;

TEST_F (AnalyserEditorActions, TheSwitchesAndValueButtonsSetTheViewFlags)
{
    auto editor = openEditor (processor);

    // The switch is set on without notifying, so the click tests the change away from on, and the
    // flag must follow the switch's final state.
    editor->limiterSwitch.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (click (editor->limiterSwitch));
    EXPECT_EQ (processor.IsLimiting.load(), editor->limiterSwitch.getToggleState());

    const bool maxima = processor.ShowMaxValues.load();
    EXPECT_TRUE (click (editor->liveMaxSwitch));
    EXPECT_EQ (processor.ShowMaxValues.load(), !maxima);
    // After the toggle the caption names the maximum exactly when live maxima are shown.
    EXPECT_EQ (editor->truePeakButton.captionLabel.getText(), maxima ? "True Peak" : "Max True Peak");

    const bool relative = processor.IsRelativeScale.load();
    EXPECT_TRUE (click (editor->scaleButton));
    EXPECT_EQ (processor.IsRelativeScale.load(), !relative);
    // Switching the scale moves the graph's label offset between 0 and 23.
    EXPECT_FLOAT_EQ (editor->visualization.converter->labelOffset, relative ? 0.0f : 23.0f);

    // A value button goes to the history view's series.
    const auto& visible = editor->visualization.historyView.graphVisible;
    // The flags are copied because the view changes them in place.
    const std::vector<bool> before (std::begin (visible), std::end (visible));
    EXPECT_TRUE (click (editor->truePeakButton));
    EXPECT_NE (std::vector<bool> (std::begin (visible), std::end (visible)), before);
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

// One table binds the value buttons to the history view's series: a wrong key or order would show, hide or
// emphasise another series than the button's own.
TEST_F (AnalyserEditorActions, EachValueButtonShowsAndEmphasisesItsOwnSeries)
{
    auto editor = openEditor (processor);
    auto& graph = editor->visualization.historyView;
    struct Case
    {
        ValueIndicatorButton& button;
        int visibleIndex; // in graphVisible
        int emphasis;     // the history view's number of the series
        const char* label;
    };
    // The visible index and the series number run in opposite orders, from short-term 0 and 4 down
    // to RMS 3 and 1, so one swapped entry would fail here.
    const Case cases[] = { { editor->shortTermButton, 0, 4, "short-term" },
                           { editor->momentaryButton, 1, 3, "momentary" },
                           { editor->truePeakButton, 2, 2, "true peak" },
                           { editor->rmsButton, 3, 1, "RMS" } };
    for (const auto& c : cases)
    {
        // All series are made visible first, so each click must hide exactly its own series.
        std::fill (std::begin (graph.graphVisible), std::end (graph.graphVisible), true);
        // Hovering emphasises the button's series, and leaving returns the emphasis to 0, which
        // none of these buttons uses.
        c.button.setState (juce::Button::buttonOver);
        EXPECT_EQ (graph.emphasisedGraph, c.emphasis) << c.label;
        c.button.setState (juce::Button::buttonNormal);
        EXPECT_EQ (graph.emphasisedGraph, 0) << c.label;

        EXPECT_TRUE (click (c.button)) << c.label;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (graph.graphVisible[i], i != c.visibleIndex) << c.label << ", series " << i;
    }
}

class AnalyserEditorSessions : public AnalyserEditorActions
{
protected:
    void SetUp() override
    {
        AnalyserEditorActions::SetUp();
        // A unique folder per test keeps the session files of separate runs apart.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kolu-editor-sessions-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        AnalyserEditorActions::TearDown();
    }

    juce::File folder;
};

TEST_F (AnalyserEditorSessions, ALoadedSessionShowsTheMetersOwnPreset)
{
    // A session measured with a changed preset under a name the loading store does not hold.
    auto gone = processor.getCurrentPreset();
    gone.preset.Name = "Removed meanwhile";
    gone.preset.TargetIntegratedLoudness = -16.0f;
    processor.resetMeter (gone.preset, gone.warnings, 400, Stereo);
    // The limiter flag is saved with the session and is checked on the loading side through the
    // limiter switch.
    processor.IsLimiting.store (true);
    fed.feed (1.0, -20.0f);
    ASSERT_TRUE (fed.drained());
    auto source = openEditor (processor);
    const auto file = folder.getChildFile ("take.kolusession");
    EXPECT_NO_THROW (source->saveSessionButtonCallback (file));
    EXPECT_FALSE (source->dialogueBox.isVisible()) << source->dialogueBox.message;
    ASSERT_TRUE (file.existsAsFile());

    test::FedProcessor other;
    // The loading processor is synchronised, and the session load must leave sync on and metering
    // paused.
    other.processor.IsSynchronisedToHost.store (true);
    auto editor = openEditor (other.processor);
    EXPECT_NO_THROW (editor->loadSessionButtonCallback (file));
    EXPECT_FALSE (editor->dialogueBox.isVisible()) << editor->dialogueBox.message;
    // The loaded meter keeps its own preset even though the loading store lacks that name, and the
    // selector shows it starred.
    EXPECT_EQ (juce::String (other.processor.getMeter()->preset.Name), "Removed meanwhile");
    EXPECT_EQ (editor->presetComboBox.getText(), "*Removed meanwhile");
    EXPECT_TRUE (editor->limiterSwitch.getToggleState());
    EXPECT_TRUE (other.processor.IsSynchronisedToHost.load());
    EXPECT_FALSE (other.processor.meteringActive.load());
}

TEST_F (AnalyserEditorSessions, FailedSessionFilesBecomeNotices)
{
    auto editor = openEditor (processor);
    processor.IsSynchronisedToHost.store (true);
    const auto before = processor.getMeter();
    const auto damaged = folder.getChildFile ("damaged.kolusession");
    // Plain text where a session is expected.
    ASSERT_TRUE (damaged.replaceWithText ("not a session"));

    EXPECT_NO_THROW (editor->loadSessionButtonCallback (damaged));
    EXPECT_TRUE (showsNotice (*editor));
    EXPECT_EQ (editor->dialogueBox.message, "File is not in the expected format");
    EXPECT_EQ (processor.getMeter(), before);
    EXPECT_TRUE (processor.IsSynchronisedToHost.load()) << "a failed load keeps sync";
    click (editor->dialogueBox.okButton);

    // Saving where a folder stands leaves it and says why.
    const auto occupied = folder.getChildFile ("occupied");
    ASSERT_TRUE (occupied.createDirectory().wasOk());
    // The target path is a folder, so the save must end in a notice and leave the folder in place.
    EXPECT_NO_THROW (editor->saveSessionButtonCallback (occupied));
    EXPECT_TRUE (showsNotice (*editor));
    EXPECT_TRUE (occupied.isDirectory());
}

} // namespace
} // namespace kolu::editor_actions_test
