// What an open limiter window repaints on its display ticks: nothing while nothing it shows changes, and where a
// reading changes, that reading's own place.
#include "KoluLimiterAudioProcessorEditor.h"

#include "EngineFixture.h"
#include "support/Interaction.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kolu::test::limiter_editor_repaint_test
{
namespace
{
class LimiterEditorRepaint : public ::testing::Test
{
protected:
    LimiterEditorRepaint()
    {
        // The recorder stands in for the window's painting; an OpenGL context would stand in for it instead.
        ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        processor.prepareToPlay (48000.0, 480);
        // An engine whose histories and readings the test writes: 10 s limited by 2 dB under a -1 dB threshold.
        fillHistories (*engine, 10000, [] (unsigned long long) { return HistoryValues{ -3.0f, -2.0f, -1.0f }; });
        push (-3.0f, -2.0f);
        processor.getEngineSlot().replace (engine);
        processor.limitingActive = true;

        editor = std::make_unique<KoluLimiterAudioProcessorEditor> (processor);
        editor->stopTimer();
        editor->visualization.historyView.stopTimer();
        editor->visualization.historyView.preview.stopTimer();
        deliverPendingMessages();
        editor->setVisible (true);
        recorder = &RepaintRecorder::installOn (*editor);
    }
    ~LimiterEditorRepaint() override
    {
        editor.reset();
        processor.getEngineSlot().replace (nullptr);
        processor.releaseResources();
        ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    }

    /** Newest readings of both channels' true peak and of the gain reduction. */
    void push (float truePeakDb, float gainReductionDb)
    {
        {
            const std::lock_guard lock (engine->channelTruePeakMutex);
            for (auto& ring : engine->channelTruePeakDisplay)
                ring.push_back (truePeakDb);
        }
        {
            const std::lock_guard lock (engine->truePeakDisplayMutex);
            engine->truePeakDisplay.push_back (truePeakDb);
        }
        const std::lock_guard lock (engine->gainReductionDisplayMutex);
        engine->gainReductionDisplay.push_back (gainReductionDb);
    }

    /** One tick of each of the window's timers, as the message loop would run them. */
    void tick (int times = 1)
    {
        auto& history = editor->visualization.historyView;
        for (int i = 0; i < times; ++i)
        {
            editor->timerCallback();
            history.timerCallback();
            history.preview.timerCallback();
        }
    }

    KoluLimiterAudioProcessor processor;
    std::shared_ptr<HistoryTruePeakBrickWallLimiter> engine = makeIdleEngine (2);
    std::unique_ptr<KoluLimiterAudioProcessorEditor> editor;
    RepaintRecorder* recorder = nullptr;
};

TEST_F (LimiterEditorRepaint, AnUnchangedWindowRepaintsNothingOnATick)
{
    // Long enough for the meters' peak marks to fade.
    tick (150);
    recorder->areas.clear();
    tick();
    EXPECT_TRUE (recorder->areas.isEmpty()) << recorder->areas.getBounds().toString();
}

TEST_F (LimiterEditorRepaint, AChangedReadingRepaintsItsOwnPlace)
{
    tick (150);
    recorder->areas.clear();
    // A louder peak on the left channel only.
    {
        const std::lock_guard lock (engine->channelTruePeakMutex);
        engine->channelTruePeakDisplay[0].push_back (-1.5f);
    }
    {
        const std::lock_guard lock (engine->truePeakDisplayMutex);
        engine->truePeakDisplay.push_back (-1.5f);
    }
    editor->timerCallback();

    auto& display = editor->visualization;
    ASSERT_EQ (display.channelMeters.size(), 2u);
    struct Part
    {
        const char* label;
        const juce::Component& component;
        bool repainted;
    };
    const Part parts[] = {
        { "true-peak reading", editor->truePeakValueLabel, true },
        { "left channel's bar", *display.channelMeters[0], true },
        { "right channel's bar", *display.channelMeters[1], false },
        { "gain-reduction reading", editor->gainReductionValueLabel, false },
        { "gain-reduction bar", display.gainReductionMeter, false },
        { "title", editor->title, false },
        { "threshold slider", editor->thresholdSlider, false },
        { "reset button", editor->resetButton, false },
        { "graph", display.historyView, false },
    };
    for (const auto& part : parts)
        EXPECT_EQ (recorder->touches (part.component), part.repainted) << part.label;

    // New points in the history: the graph repaints below its overview strip, on its own tick.
    recorder->areas.clear();
    fillHistories (*engine, 12000, [] (unsigned long long) { return HistoryValues{ -1.5f, -2.0f, -1.0f }; });
    display.historyView.timerCallback();
    EXPECT_TRUE (recorder->touches (display.historyView.graphBackground));
    EXPECT_FALSE (recorder->touches (*display.channelMeters[0])) << "the bars repaint on the window's tick only";
}
} // namespace
} // namespace kolu::test::limiter_editor_repaint_test
