// The workflow with the real worker: analysis and normalisation run on their thread and report back
// through the message loop.
#include "MainComponent.h"

#include <gtest/gtest.h>

namespace kolu
{
namespace
{
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 1500 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return condition();
}

TEST (WorkflowRun, AnalysisAndNormalisationUnlockTheirTabsAndOfferTheNormalisedFile)
{
    auto scratch = juce::File::createTempFile ("workflow-run");
    scratch.createDirectory();
    const auto wav = scratch.getChildFile ("music.wav");
    {
        juce::AudioBuffer<float> buffer (2, 48000 * 5);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.1f * std::sin (0.06f * static_cast<float> (i)));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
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

    juce::MemoryBlock after;
    wav.loadFileAsData (after);
    EXPECT_EQ (after, before);
    scratch.deleteRecursively();
}
} // namespace
} // namespace kolu

namespace kolu
{
namespace
{
TEST (WorkflowRun, APresetChosenWhileAnalysingRestartsTheAnalysisWithIt)
{
    auto scratch = juce::File::createTempFile ("workflow-preset");
    scratch.createDirectory();
    const auto wav = scratch.getChildFile ("music.wav");
    {
        juce::AudioBuffer<float> buffer (2, 48000 * 20);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.1f * std::sin (0.06f * static_cast<float> (i)));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    {
        MainComponent component (scratch.getChildFile ("settings.xml"), scratch);
        component.fileSelectedCallback (wav);
        component.tabs.setCurrentTabIndex (2);
        ASSERT_TRUE (component.worker->hasStarted());

        component.presetSet ({});

        EXPECT_EQ (component.tabs.getCurrentTabIndex(), 2);
        EXPECT_TRUE (component.worker->hasStarted());
        EXPECT_FALSE (component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled());
        EXPECT_TRUE (pumpUntil ([&] { return component.tabs.getTabbedButtonBar().getTabButton (3)->isEnabled(); }));
    }
    scratch.deleteRecursively();
}
} // namespace
} // namespace kolu
