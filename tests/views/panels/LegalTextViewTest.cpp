/*
 * Checks that LegalTextView wraps text into rows no wider than the space left of its scroll bar,
 * keeps every character, and returns the original text from getText. It also checks that it wraps
 * again when its width changes and reports how many rows fit on screen.
 */
#include "panels/LegalTextView.h"
#include "look/Fonts.h"

#include <gtest/gtest.h>

namespace kolu::legal_text_view_test
{
namespace
{
TEST (LegalTextView, WrapsEveryLineIntoRowsThatFitAndLosesNoWord)
{
    LegalTextView view;
    view.setSize (200, 100);
    const juce::String text ("Short line\n"
                             "Permission is hereby granted, free of charge, to any person obtaining a copy of this "
                             "software and associated documentation files\n"
                             "\n"
                             "Averyveryveryveryveryveryveryveryveryverylongwordwithoutanyspaceatallinit end");
    view.setText (text);

    const auto font = Fonts::OpenSans.withHeight (LegalTextView::fontHeight);
    // Usable width is the view width less the scroll bar thickness and a further 8 pixels.
    const auto width = static_cast<float> (200 - view.getViewport()->getScrollBarThickness() - 8);
    juce::StringArray words;
    for (const auto& row : view.getRows())
    {
        EXPECT_LE (font.getStringWidthFloat (row), width) << row;
        // Splits each row on spaces, so the characters of every word can be counted afterwards.
        words.addTokens (row, " ", {});
    }
    words.removeEmptyStrings();
    EXPECT_EQ (view.getRows().front(), "Short line");
    // The long line starts a new row of its own, after the short first line.
    EXPECT_EQ (view.getRows()[1].upToFirstOccurrenceOf (" ", false, false), "Permission");
    EXPECT_GT (view.getRows().size(), 6u);
    // Characters are compared rather than words, so an overlong word broken across rows still
    // counts once its pieces are joined.
    EXPECT_EQ (words.joinIntoString ("").length(), text.removeCharacters (" \n").length())
        << "every character of every word is shown";
    EXPECT_EQ (view.getText(), text);
}

TEST (LegalTextView, WrapsAgainWhenItsWidthChanges)
{
    LegalTextView view;
    view.setSize (400, 100);
    view.setText (juce::String::repeatedString ("word ", 60));
    const auto wide = view.getRows().size();
    view.setSize (150, 100);
    // At 150 pixels the same 60 words need more rows than at 400.
    EXPECT_GT (view.getRows().size(), wide);
    // Integer division: only whole rows count as on screen.
    EXPECT_EQ (view.getNumRowsOnScreen(), 100 / LegalTextView::rowHeight);
}
} // namespace
} // namespace kolu::legal_text_view_test
