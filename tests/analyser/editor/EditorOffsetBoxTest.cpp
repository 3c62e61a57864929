// The start-offset box of an offline instance's window on a (virtual) display: keys go through the window's peer
// and the window's timer moves the focus as the pointer enters and leaves, as it does for a user.
#include "EditorTestSupport.h"
#include "support/TestWindow.h"

#include <cstdlib>

namespace kolu::editor_offset_box_test
{
namespace
{
// Opens an offline editor at 600 x 500 with a stored offset of 777, shows it in a TestWindow, and
// wraps the box's callback so each application is recorded.
class AnalyserOffsetBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        fed.processor.isAudioSuite = true;
        fed.processor.WindowWidth.store (600);
        fed.processor.WindowHight.store (500);
        fed.processor.audioSuiteStartPosition.store (777);
        editor = test::openEditor (fed.processor);
        // The wrapper records the box's text at the moment it is applied, then runs the original
        // callback, so tests can count applications as well as check their effect.
        auto original = editor->timeEditor.callback;
        editor->timeEditor.callback = [this, original]
        {
            applied.add (editor->timeEditor.getText());
            original();
        };
        shown = std::make_unique<test::TestWindow> (*editor, editor->getWidth(), editor->getHeight());
        // No test starts until the window has drawn at its 600-pixel width.
        ASSERT_TRUE (shown->waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 600; }));
    }
    void TearDown() override
    {
        // The window is reset first, because it was built around the editor.
        shown.reset();
        editor.reset();
        ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    }

    void type (const juce::String& keys)
    {
        // Each character becomes a KeyPress whose key code and text are that character.
        for (auto c : keys)
            press (juce::KeyPress (static_cast<int> (c), {}, c));
    }

    void press (const juce::KeyPress& key)
    {
        // Sent through the peer as the platform would deliver it; without a peer, no key is sent.
        if (auto* peer = editor->getPeer())
            peer->handleKeyPress (key);
        // Pumping lets focus changes and callbacks run before the next key arrives.
        test::TestWindow::pumpMessages (10);
    }

    /** The window's timer with the pointer over the window or away from it. */
    void pointer (bool over)
    {
        // Calls the step the editor's timer runs, instead of waiting for the timer.
        editor->followPointerWithOffsetBox (over);
        test::TestWindow::pumpMessages (10);
    }

    test::FedProcessor fed;
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> editor;
    std::unique_ptr<test::TestWindow> shown;
    juce::StringArray applied;
};

TEST_F (AnalyserOffsetBox, SitsAtTheBottomLeftWithItsCaptionAndStoresTheOffsetWithoutMovingTheMeter)
{
    auto& box = editor->timeEditor;
    EXPECT_TRUE (box.isVisible());
    // Bottom-left: 10 in from the left and 45 up from the bottom, so y = 455, with a size of 165 x
    // 35.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (10, 500 - 45, 165, 35));
    EXPECT_EQ (box.caption, "Start Offset in Samples");
    EXPECT_EQ (box.getTooltip(), "Enter the number of samples to offset the transport");
    EXPECT_EQ (box.getText(), "") << "the placeholder is never the text";

    // Read before the edit, so it can be shown to be unchanged afterwards.
    const auto position = fed.processor.getMeter()->currentPosition.load();
    pointer (true);
    ASSERT_TRUE (box.hasKeyboardFocus (false)) << "the pointer over the window focuses the box";
    type ("48000");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (applied, juce::StringArray ("48000"));
    EXPECT_EQ (fed.processor.audioSuiteStartPosition.load(), 48000u);
    EXPECT_EQ (fed.processor.getMeter()->currentPosition.load(), position)
        << "the meter moves only before the next offline pass";
    EXPECT_FALSE (box.hasKeyboardFocus (true)) << "Return leaves the box";
}

TEST_F (AnalyserOffsetBox, HoverExitsApplyOnlyAnEditAndAnEleventhDigitIsRefused)
{
    auto& box = editor->timeEditor;
    // Ten enter/leave pairs with no edit between them.
    for (int exit = 0; exit < 10; ++exit)
    {
        pointer (true);
        pointer (false);
    }
    EXPECT_TRUE (applied.isEmpty()) << "ten hover exits without an edit apply nothing";
    EXPECT_EQ (fed.processor.audioSuiteStartPosition.load(), 777u);

    pointer (true);
    EXPECT_TRUE (box.hasKeyboardFocus (false));
    // Twelve digits are typed, and the box keeps only the first ten.
    type ("123456789012");
    EXPECT_EQ (box.getText(), "1234567890") << "an eleventh digit is refused";
    pointer (false);
    EXPECT_FALSE (box.hasKeyboardFocus (true));
    EXPECT_EQ (applied, juce::StringArray ("1234567890")) << "a focus loss after an edit acts once";
    EXPECT_EQ (fed.processor.audioSuiteStartPosition.load(), 1234567890u);

    for (int exit = 0; exit < 10; ++exit)
    {
        pointer (true);
        pointer (false);
    }
    EXPECT_EQ (applied.size(), 1) << "nothing more without another edit";

    pointer (true);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (applied.size(), 2) << "Return acts without an edit";
    // A go click needs pumping before its callback has run.
    box.goButton.triggerClick();
    test::TestWindow::pumpMessages (20);
    EXPECT_EQ (applied.size(), 3) << "go acts without an edit";
}

TEST_F (AnalyserOffsetBox, AnOpenPanelKeepsItsFocus)
{
    pointer (true);
    type ("5");
    // The "save" action opens the session chooser and stores it in saveSessionChooser.
    editor->actionListenerCallback ("save");
    ASSERT_NE (editor->saveSessionChooser, nullptr);
    // The chooser's own name box has the focus now.
    editor->saveSessionChooser->browser->grabKeyboardFocus();
    test::TestWindow::pumpMessages (20);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Three leave/enter pairs, each of which would normally move the focus to the box.
    for (int exit = 0; exit < 3; ++exit)
    {
        pointer (false);
        pointer (true);
    }
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focused) << "the box never steals the focus";
    editor->saveSessionChooser->close();
}
} // namespace
} // namespace kolu::editor_offset_box_test
