/*
 * Tests DialogueBox inside a 500x400 owner: where its buttons sit, how each button sets result,
 * hides the box and then sends one change message, and that an owner may delete the box in its
 * close notification. It also checks that a long message stays on one line. The fixture adds the
 * box hidden and counts change callbacks, so each test starts from a closed box with a fresh
 * counter.
 */
#include "panels/DialogueBox.h"
#include "support/Interaction.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::dialogue_box_test
{
namespace
{
struct ChangeCounter : juce::ChangeListener
{
    // Counts every change message that reaches it.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class DialogueBoxTest : public ::testing::Test
{
protected:
    DialogueBoxTest()
    {
        owner.setSize (500, 400);
        owner.addChildComponent (box);
        box.addChangeListener (&counter);
    }

    juce::Component owner;
    DialogueBox box;
    ChangeCounter counter;
};

TEST_F (DialogueBoxTest, PlacesItsButtonsBelowTheMiddle)
{
    box.show();
    // The owner's middle is (250, 200). The buttons start 10 below it, Yes ends 10 left of the
    // middle, No starts 10 right of it, and Ok is centred on it: 230 to 270.
    EXPECT_EQ (box.yesButton.getBounds(), juce::Rectangle<int> (200, 210, 40, 25));
    EXPECT_EQ (box.noButton.getBounds(), juce::Rectangle<int> (260, 210, 40, 25));
    EXPECT_EQ (box.okButton.getBounds(), juce::Rectangle<int> (230, 210, 40, 25));
}

TEST_F (DialogueBoxTest, EachButtonSetsItsResultClosesAndThenTellsTheOwner)
{
    struct Case
    {
        // A pointer to member lets one loop click each button through box.*c.button.
        juce::TextButton DialogueBox::*button;
        bool resultBefore, resultAfter;
        const char* label;
    };
    // Yes and No set the result whatever it was before, while Ok leaves the earlier value as it
    // stands.
    const Case cases[] = {
        { &DialogueBox::yesButton, false, true, "Yes" },
        { &DialogueBox::noButton, true, false, "No" },
        { &DialogueBox::okButton, true, true, "Ok after Yes keeps true" },
        { &DialogueBox::okButton, false, false, "Ok after No keeps false" },
    };
    for (const auto& c : cases)
    {
        box.result = c.resultBefore;
        box.show();
        // Reset after show, so only the click's change message is counted.
        counter.changes = 0;
        ASSERT_TRUE (test::click (box.*c.button)) << c.label;
        EXPECT_EQ (box.result, c.resultAfter) << c.label;
        EXPECT_FALSE (box.isVisible()) << c.label;
        // A ChangeBroadcaster sends asynchronously, so the count is checked only after pending
        // messages are delivered.
        test::deliverPendingMessages();
        EXPECT_EQ (counter.changes, 1) << c.label;
    }
}

struct DeletingListener : BlurBackgroundComponent::Listener
{
    // Deletes only on the close notification, which Ok triggers.
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override
    {
        if (!visible)
            delete panel;
    }
};

TEST (DialogueBox, AnOwnerMayDeleteTheBoxWhenItCloses)
{
    // Under the address sanitizer, sending the change message from the freed box fails this test.
    juce::Component owner;
    owner.setSize (300, 200);
    auto* box = new DialogueBox();
    owner.addChildComponent (box);
    DeletingListener deleter;
    box->addListener (&deleter);
    box->show();

    const juce::Component::SafePointer<DialogueBox> watch (box);
    // Calls the click handler directly. The close notification frees the box, and the handler must
    // not touch it afterwards.
    box->buttonClicked (&box->okButton);
    EXPECT_EQ (watch.getComponent(), nullptr);
    // Delivers any change message queued by the freed box, so a late use of the box would show up
    // here.
    test::deliverPendingMessages();
}

TEST_F (DialogueBoxTest, CutsALongMessageOnOneLine)
{
    // With the buttons hidden, the two renders differ only in the message's pixels.
    box.yesButton.setVisible (false);
    box.noButton.setVisible (false);
    box.okButton.setVisible (false);
    box.show();
    const auto empty = test::renderComponent (box, 500, 400);
    box.message = juce::String::repeatedString ("a question that does not fit on one line ", 20);
    const auto withText = test::renderComponent (box, 500, 400);

    // The text is centred 40 pixels above the middle (y = 160); a wrapped text would reach further.
    int top = 400, bottom = -1;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
            if (empty.getPixelAt (x, y) != withText.getPixelAt (x, y))
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    ASSERT_GE (bottom, 0) << "the message is drawn";
    // A single line spans at most 20 rows, and its centre lies within 4 rows of 160.
    EXPECT_LE (bottom - top, 20);
    EXPECT_NEAR ((top + bottom) / 2, 160, 4);
}
} // namespace
} // namespace kolu::dialogue_box_test
