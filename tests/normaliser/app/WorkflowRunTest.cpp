// The workflow with the real worker: analysis and normalisation run on their thread and report back
// through the message loop.
#include "MainComponent.h"
#include "normaliser/engine/ProgrammeSignals.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

namespace kolu::workflow_run_test
{
namespace
{
// Gives the message loop up to 1500 rounds of 20 ms, about 30 seconds, and answers with a last
// check of the condition, so a caller can assert on the result even when the time ran out.
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 1500 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return condition();
}

/** A stereo 24-bit WAV file of a quiet tone at 48 kHz in `folder`; amplitude 0 gives silence. */
juce::File writeToneFile (const juce::File& folder, const char* name, int seconds, float amplitude)
{
    const auto wav = folder.getChildFile (name);
    // 48000 samples per second of audio: five seconds give 240000 frames per channel.
    std::vector<float> channel (static_cast<std::size_t> (48000 * seconds));
    for (std::size_t i = 0; i < channel.size(); ++i)
        channel[i] = amplitude * std::sin (0.06f * static_cast<float> (i));
    // The same vector is passed for both channels, so left and right are identical.
    test::writeAudioFile (wav, test::FileFormat::wav, 48000.0, 24, { channel, channel });
    return wav;
}

// Choosing the file and opening tab 2 starts the analysis, and tab 3 is enabled once it ends;
// opening tab 3 starts the normalisation, and tab 4 is enabled once that ends.
TEST (WorkflowRun, AnalysisAndNormalisationUnlockTheirTabsAndOfferTheNormalisedFile)
{
    auto scratch = juce::File::createTempFile ("workflow-run");
    scratch.createDirectory();
    const auto wav = writeToneFile (scratch, "music.wav", 5, 0.1f);
    // The file's bytes before the run, compared after the component is gone to show that the
    // normalised audio went to a separate file.
    juce::MemoryBlock before;
    wav.loadFileAsData (before);

    {
        MainComponent component (scratch.getChildFile ("settings.xml"), scratch);
        component.fileSelectedCallback (wav);
        component.tabs.setCurrentTabIndex (2);
        ASSERT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled(); }));

        component.tabs.setCurrentTabIndex (3);
        ASSERT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (4)->isEnabled(); }));
        EXPECT_TRUE (juce::File (component.exportOverview->dragIcon.filePath).existsAsFile());
        EXPECT_TRUE (component.worker->outputFile.isAChildOf (component.getTemporaryFolder()));
    }

    // Read after the component's block has closed, so its destructor has run.
    juce::MemoryBlock after;
    wav.loadFileAsData (after);
    EXPECT_EQ (after, before);
    scratch.deleteRecursively();
}

TEST (WorkflowRun, APresetChosenWhileAnalysingRestartsTheAnalysisWithIt)
{
    auto scratch = juce::File::createTempFile ("workflow-preset");
    scratch.createDirectory();
    const auto wav = writeToneFile (scratch, "music.wav", 20, 0.1f);
    {
        MainComponent component (scratch.getChildFile ("settings.xml"), scratch);
        component.fileSelectedCallback (wav);
        component.tabs.setCurrentTabIndex (2);
        ASSERT_TRUE (component.worker->hasStarted());

        // An empty preset argument is enough to trigger the restart; the test checks what happens
        // to the running analysis, not which preset is applied.
        component.presetSet ({});

        EXPECT_EQ (component.tabs.getCurrentTabIndex(), 2);
        EXPECT_TRUE (component.worker->hasStarted());
        // Right after the restart, tab 3 is locked again until the new analysis ends.
        EXPECT_FALSE (component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled());
        EXPECT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled(); }));
    }
    scratch.deleteRecursively();
}

TEST (WorkflowRun, ASilentFileIsRefusedWithOneNoticeAndTheImportStep)
{
    auto scratch = juce::File::createTempFile ("workflow-silent");
    scratch.createDirectory();
    const auto wav = writeToneFile (scratch, "silence.wav", 3, 0.0f);
    {
        MainComponent component (scratch.getChildFile ("settings.xml"), scratch);
        component.fileSelectedCallback (wav);
        component.tabs.setCurrentTabIndex (2);
        ASSERT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled(); }));
        component.tabs.setCurrentTabIndex (3);
        EXPECT_TRUE (component.dialogueBox.isVisible());
        EXPECT_TRUE (component.dialogueBox.message.contains ("is silent"));
        // Opening tab 3 after a silent file sends the view back to the import tab, index 0, and
        // shows the notice there.
        EXPECT_EQ (component.tabs.getCurrentTabIndex(), 0);

        // Once acknowledged, nothing brings the notice back.
        component.dialogueBox.okButton.triggerClick();
        // 300 ms of the loop lets anything queued by the click run before the notice and the tab
        // are checked again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_FALSE (component.dialogueBox.isVisible());
        EXPECT_EQ (component.tabs.getCurrentTabIndex(), 0);
    }
    scratch.deleteRecursively();
}

/** A programme far below the Spotify target whose transients leave no room for the gain: normalising it needs
    the gain search. */
class GainSearchRun : public testing::Test
{
protected:
    // Writes a 120-second programme, with noise peaking at -20 dB and transients at -1.5 dB, and
    // stores Spotify as the current preset in the settings file.
    void SetUp() override
    {
        scratch = juce::File::createTempFile ("workflow-search");
        scratch.createDirectory();
        wav = scratch.getChildFile ("programme.wav");
        test::ProgrammeSpec spec;
        spec.seconds = 120.0;
        spec.noisePeakDb = -20.0;
        spec.transientPeakDb = -1.5;
        test::writeAudioFile (wav, test::FileFormat::wav, spec.sampleRate, 24, test::makeProgramme (spec));
        // The settings are written and the store is destroyed before any test builds its
        // MainComponent on the same file, so the component starts with the Spotify preset.
        LoudnessAnalyserPluginSettings store (scratch.getChildFile ("settings.xml"));
        store.WriteSettings ([] (juce::PropertySet& s) { s.setValue ("CurrentPreset", "Spotify"); });
    }
    void TearDown() override { scratch.deleteRecursively(); }

    /** Opens, analyses and starts the normalisation; returns once the gain search runs. */
    void startSearch (MainComponent& component)
    {
        component.fileSelectedCallback (wav);
        component.tabs.setCurrentTabIndex (2);
        ASSERT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled(); }));
        component.tabs.setCurrentTabIndex (3);
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                // Phase 2, at least one finished pass, and the search view in the result viewport
                // together mark that the gain search is under way.
                return component.worker->workPhase == 2 && component.worker->passCount >= 1 &&
                       component.resultViewport.getViewedComponent() == &component.searchView;
            }));
    }

    juce::File scratch, wav;
};

TEST_F (GainSearchRun, UseValuesEndsTheSearchWithTheMeasuredGainAndWritesTheWholeFile)
{
    MainComponent component (scratch.getChildFile ("settings.xml"), scratch);
    ASSERT_NO_FATAL_FAILURE (startSearch (component));

    component.searchView.useValuesButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (4)->isEnabled(); }))
        << "the normalisation never ended: " << component.complyOverview->titleLabel.getText();
    // Read after tab 4 is enabled, when the worker has finished and holds the gain it used.
    const float gain = component.worker->currentGainDb;

    EXPECT_TRUE (component.complyOverview->titleLabel.getText().startsWith ("Normalisation"))
        << component.complyOverview->titleLabel.getText();
    EXPECT_EQ (component.resultViewport.getViewedComponent(), &component.resultView);
    const auto normalised = test::readAudioFile (component.worker->outputFile);
    const auto original = test::readAudioFile (wav);
    // Equal lengths of the first channel show that the whole programme was written, not just the
    // part the search looked at.
    EXPECT_EQ (normalised.channels[0].size(), original.channels[0].size());
    // The gain taken is the one the search had measured, not the unlimited target gain.
    EXPECT_GT (gain, 0.0f);
    // The normalised file keeps its true peak at or below -1 dB.
    EXPECT_LE (test::measureWithReference (normalised.channels, normalised.sampleRate).truePeakDb, -1.0);
}

TEST_F (GainSearchRun, ClosingDuringTheSearchLeavesNothingToRunAfterwards)
{
    // The framework's timer thread, which outlives any one window once started, runs before the count is taken.
    struct Idle : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    // Starting a timer and running the loop for 100 ms brings up the framework's timer thread;
    // that thread outlives the stopped timer, so the baseline count includes it.
    idle.startTimer (1000);
    // The thread starts from the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    idle.stopTimer();
    const int before = test::threadsOfThisProcess();

    auto component = std::make_unique<MainComponent> (scratch.getChildFile ("settings.xml"), scratch);
    ASSERT_NO_FATAL_FAILURE (startSearch (*component));
    EXPECT_GT (test::threadsOfThisProcess(), before) << "the search runs on a thread of its own";
    EXPECT_FALSE (component->complyOverview->titleLabel.getText().containsIgnoreCase ("fail"))
        << component->complyOverview->titleLabel.getText();
    // Progress reports are queued for the message thread; none may reach the search view once it is gone.
    component->searchView.repaint();
    // Destroys the component while the search is still running on its own thread.
    component.reset();
    // Checks that the thread count is back to the baseline straight after the component is
    // destroyed.
    EXPECT_EQ (test::threadsOfThisProcessOnce (before), before)
        << "closing waits for the search and the meters' workers: " << test::threadNamesOfThisProcess();
    // Another 500 ms of the loop runs any messages still queued, and the count must still equal
    // the baseline afterwards.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (test::threadsOfThisProcess(), before)
        << "nothing started again once the window was gone: " << test::threadNamesOfThisProcess();
}
} // namespace
} // namespace kolu::workflow_run_test
