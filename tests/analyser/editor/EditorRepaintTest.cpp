// What an open window repaints on its display ticks: nothing while nothing it shows changes, and where a reading
// changes, that reading's own place.
#include "EditorTestSupport.h"

#include "support/RepaintRecorder.h"

#include <cstdlib>

namespace kolu::editor_repaint_test
{
namespace
{
using test::openEditor;

class AnalyserEditorRepaint : public ::testing::Test
{
protected:
    AnalyserEditorRepaint()
    {
        // The recorder stands in for the window's painting; an OpenGL context would stand in for it instead.
        ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        fed.feed (4.0, -20.0f);
        EXPECT_TRUE (fed.drained());
        editor = openEditor (fed.processor);
        editor->setVisible (true);
        recorder = &test::RepaintRecorder::installOn (*editor);
    }
    ~AnalyserEditorRepaint() override
    {
        editor.reset();
        ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    }

    /** One tick of each of the window's timers, as the message loop would run them. */
    void tick (int times = 1)
    {
        auto& history = editor->visualization.historyView;
        for (int i = 0; i < times; ++i)
        {
            editor->timerCallback();
            history.timerCallback();
            history.previewSection.timerCallback();
        }
    }

    /** Ticks until the meters' peak marks have faded and the held readings have settled, then forgets what that
        repainted. */
    void settle()
    {
        tick (150);
        recorder->areas.clear();
    }

    test::FedProcessor fed;
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> editor;
    test::RepaintRecorder* recorder = nullptr;
};

TEST_F (AnalyserEditorRepaint, AnUnchangedWindowRepaintsNothingOnATick)
{
    settle();
    tick();
    EXPECT_TRUE (recorder->areas.isEmpty()) << recorder->areas.getBounds().toString();

    // Stopped metering, once the bars have fallen, is as still.
    fed.processor.meteringActive.store (false);
    tick (150);
    recorder->areas.clear();
    tick (3);
    EXPECT_TRUE (recorder->areas.isEmpty()) << recorder->areas.getBounds().toString();
}

TEST_F (AnalyserEditorRepaint, AChangedReadingRepaintsItsOwnPlace)
{
    settle();
    fed.feed (1.0, -6.0f);
    ASSERT_TRUE (fed.drained());
    editor->timerCallback();

    auto& display = editor->visualization;
    struct Part
    {
        const char* label;
        const juce::Component& component;
        bool repainted;
    };
    const Part parts[] = {
        { "momentary reading", editor->momentaryButton.valueLabel, true },
        { "short-term reading", editor->shortTermButton.valueLabel, true },
        { "true-peak reading", editor->truePeakButton.valueLabel, true },
        { "momentary bar", display.momentaryMeter, true },
        { "left true-peak bar", display.truePeakMeterLeft, true },
        { "title", editor->title, false },
        { "preset selector", editor->presetComboBox, false },
        { "reset button", editor->resetButton, false },
        { "menu button", editor->menuButton, false },
        { "graph", display.historyView, false },
    };
    for (const auto& part : parts)
        EXPECT_EQ (recorder->touches (part.component), part.repainted) << part.label;

    // The graph takes its new points on its own tick, and repaints below the overview strip.
    recorder->areas.clear();
    display.historyView.timerCallback();
    EXPECT_TRUE (recorder->touches (display.historyView.graphBackground));
    EXPECT_FALSE (recorder->touches (editor->momentaryButton)) << "readings repaint on the window's tick only";
}
} // namespace
} // namespace kolu::editor_repaint_test
