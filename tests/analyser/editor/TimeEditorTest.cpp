// The start-offset box in a real window on a (virtual) display: keys and clicks go through the window's peer,
// so focus moves as it does for a user.
#include "editor/TimeEditor.h"

#include "support/Interaction.h"
#include "support/TestWindow.h"
#include "support/ViewRendering.h"
#include "window/PointerOnPeer.h"

#include <gtest/gtest.h>

namespace time_editor_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
/** A plug-in window with the box at (10, 10, 165, 35), as the analyser lays it out, and room around it. */
class BoxWindow : public juce::Component
{
public:
    BoxWindow()
    {
        box.caption = "Start Offset in Samples";
        // Each application appends the box's text, so the tests see how often the box acted and
        // with what text.
        box.callback = [this] { applied.add (box.getText()); };
        addAndMakeVisible (box);
        // Clicks at (120, 30) fall inside these bounds, which span x 10 to 175 and y 10 to 45.
        box.setBounds (10, 10, 165, 35);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff23183e)); }

    void type (const juce::String& keys)
    {
        // Each character becomes a key press carrying both its code and its text, as a peer
        // reports a typed key.
        for (auto c : keys)
            press (juce::KeyPress (static_cast<int> (c), {}, c));
    }

    void press (const juce::KeyPress& key)
    {
        // Keys go through the peer so that whichever component has the focus receives them; with
        // no peer the key is dropped.
        if (auto* peer = getPeer())
            peer->handleKeyPress (key);
        // Running the loop lets focus changes and posted callbacks settle before the test reads
        // the result.
        TestWindow::pumpMessages (10);
    }

    /** What the owner does as the pointer leaves the plug-in window. */
    void pointerLeaves()
    {
        // The flag is cleared first because while it is set, showCaret leaves the focus alone, as
        // the last focus test shows.
        box.caretShown = false;
        juce::Component::unfocusAllComponents();
        TestWindow::pumpMessages (10);
    }

    TimeEditor box;
    juce::StringArray applied;
};

struct Fixture
{
    // The window is built around content, so content must be declared before window; members are
    // constructed in declaration order.
    Fixture() : window (content, 300, 80), pointer (content)
    {
        // Input sent before the window is on the display would be lost, so the fixture waits for a
        // 300-wide picture.
        EXPECT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 300; }));
    }

    BoxWindow content;
    TestWindow window;
    PointerOnPeer pointer;
};
} // namespace

TEST (TimeEditor, TakesOnlyDigitsAndAtMostTen)
{
    Fixture f;
    f.content.box.showCaret();
    ASSERT_TRUE (f.content.box.hasKeyboardFocus (false));

    // Only the digits 4, 8, 0, 0, 0, 0 pass, giving six; of "12345" four more fit the ten-digit
    // limit and the 5 is refused.
    f.content.type ("4a8-0 00.0");
    EXPECT_EQ (f.content.box.getText(), "480000");
    f.content.type ("12345");
    EXPECT_EQ (f.content.box.getText(), "4800001234") << "an eleventh digit is refused";
}

TEST (TimeEditor, ThePlaceholderIsNeverTheTextAndGoesWhenTheBoxTakesTheFocus)
{
    Fixture f;
    auto& box = f.content.box;
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextToShowWhenEmpty(), "input value");

    // The picture with the placeholder is kept so the change when the box takes the focus can be
    // measured against it.
    const auto unfocused = f.window.readPixels();
    box.showCaret();
    ASSERT_TRUE (
        f.window.waitUntil ([&] (const juce::Image& pixels) { return countDifferentPixels (pixels, unfocused) > 50; }))
        << "the placeholder is no longer drawn";

    f.content.type ("1234567890");
    EXPECT_EQ (box.getText(), "1234567890") << "all ten digits fit: nothing of the placeholder is left to refuse them";

    f.content.pointerLeaves();
    EXPECT_EQ (f.content.applied, juce::StringArray ("1234567890"));
}

TEST (TimeEditor, ReturnTheGoButtonAndAFocusLossAfterAnEditActOnceEach)
{
    Fixture f;
    auto& box = f.content.box;

    f.pointer.click ({ 120, 30 });
    ASSERT_TRUE (box.hasKeyboardFocus (false)) << "a click into the box focuses it";
    f.content.type ("48000");
    f.content.press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (f.content.applied.joinIntoString ("|"), "48000");
    EXPECT_FALSE (box.hasKeyboardFocus (true)) << "Return leaves the box";

    f.pointer.click ({ 120, 30 });
    f.content.press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (f.content.applied.joinIntoString ("|"), "48000|48000") << "Return acts without an edit too";

    // The go button sits at (138, 10, 24, 24) in the box, so its centre (150, 22) plus the box's
    // position (10, 10) gives (160, 32) in the window.
    const auto go = box.goButton.getBounds().getCentre() + box.getPosition();
    f.pointer.click ({ 120, 30 });
    EXPECT_EQ (box.getHighlightedText(), "48000") << "a click into the box keeps its digits, selected";
    // End moves the caret past the selection, so the typed 1 is appended instead of replacing
    // "48000".
    f.content.press (juce::KeyPress (juce::KeyPress::endKey));
    f.content.type ("1");
    f.pointer.click (go);
    EXPECT_EQ (f.content.applied.joinIntoString ("|"), "48000|48000|480001") << "go after an edit acts once";
    EXPECT_FALSE (box.hasKeyboardFocus (true));

    f.pointer.click (go);
    EXPECT_EQ (f.content.applied.joinIntoString ("|"), "48000|48000|480001|480001") << "go acts without an edit too";

    f.pointer.click ({ 120, 30 });
    f.content.press (juce::KeyPress (juce::KeyPress::endKey));
    // Two backspaces turn "480001" into "4800".
    f.content.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    f.content.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    // A click at (250, 60) lands outside the box, on the window's background.
    f.pointer.click ({ 250, 60 });
    f.content.pointerLeaves();
    EXPECT_EQ (f.content.applied.joinIntoString ("|"), "48000|48000|480001|480001|4800")
        << "a focus loss after an edit acts once";
}

TEST (TimeEditor, TheOwnerTakingTheFocusAsThePointerLeavesAppliesNothingTwice)
{
    Fixture f;
    auto& box = f.content.box;
    // Without a typed edit, losing the focus applies nothing, however often it happens.
    for (int exit = 0; exit < 10; ++exit)
    {
        box.showCaret();
        f.content.pointerLeaves();
    }
    EXPECT_TRUE (f.content.applied.isEmpty()) << "ten hover exits without an edit apply nothing";

    box.showCaret();
    f.content.type ("96000");
    // The first exit applies the edit; later focus losses find nothing new to apply.
    for (int exit = 0; exit < 10; ++exit)
    {
        f.content.pointerLeaves();
        box.showCaret();
    }
    EXPECT_EQ (f.content.applied, juce::StringArray ("96000")) << "the edit is applied at the first exit only";
}

TEST (TimeEditor, ShowCaretTakesTheFocusOnceUntilTheOwnerClearsTheFlag)
{
    Fixture f;
    auto& box = f.content.box;
    box.setText ("123", false);
    // The whole text is selected so the test can see showCaret drop the selection and put the
    // caret at 0.
    box.setHighlightedRegion ({ 0, 3 });

    box.showCaret();
    EXPECT_TRUE (box.hasKeyboardFocus (false));
    EXPECT_TRUE (box.caretShown);
    EXPECT_EQ (box.getCaretPosition(), 0);
    EXPECT_TRUE (box.getHighlightedRegion().isEmpty());

    juce::Component::unfocusAllComponents();
    // caretShown is still true from the first call, so this call takes no focus.
    box.showCaret();
    EXPECT_FALSE (box.hasKeyboardFocus (true)) << "the flag is still set";

    box.caretShown = false;
    box.showCaret();
    EXPECT_TRUE (box.hasKeyboardFocus (false));
}

TEST (TimeEditor, PaintsItsCaptionAndPlacesGoAtTheRight)
{
    TimeEditor box;
    box.caption = "Start Offset in Samples";
    const auto withCaption = renderComponent (box, 165, 35);
    box.caption = {};
    // The two pictures differ only where the caption is drawn.
    const auto without = renderComponent (box, 165, 35);

    EXPECT_EQ (box.goButton.getBounds(), juce::Rectangle<int> (138, 10, 24, 24));
    EXPECT_EQ (box.goButton.getTooltip(), "Set transport");
    EXPECT_TRUE (isNear (without.getPixelAt (100, 4), juce::Colour (0xff080016))) << "the box's background";
    int captionPixels = 0;
    // The top 12 rows hold the caption; every pixel that differs there is counted, and each must
    // lie at x 6 or beyond.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 165; ++x)
            if (withCaption.getPixelAt (x, y) != without.getPixelAt (x, y))
            {
                ++captionPixels;
                EXPECT_GE (x, 6) << "the caption starts at x = 6";
            }
    EXPECT_GT (captionPixels, 30);
}
} // namespace time_editor_test
