/*
 * Wraps a licence text into rows that fit the list's width and serves the list box only the rows
 * it asks for. setText stores the text, rewraps and scrolls to the top. resized rewraps only when
 * the usable width differs from wrappedAt, the width the current rows were made for. wrap rebuilds
 * rows and tells the list its content changed. getNumRows and paintListBoxItem then read rows.
 */
#include "panels/LegalTextView.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

namespace kolu
{

namespace
{
// Left padding of each row; wrapping subtracts it on both sides.
constexpr int textInset = 4;
} // namespace

LegalTextView::LegalTextView() : juce::ListBox ("legalText"), font (Fonts::OpenSans.withHeight (fontHeight))
{
    // The box is its own model, so the list asks this object for row count and painting.
    setModel (this);
    setRowHeight (rowHeight);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    getViewport()->setScrollBarsShown (true, false);
}

// The model is cleared before the base list box is destroyed, so it cannot call back into a
// half-destroyed object.
LegalTextView::~LegalTextView() { setModel (nullptr); }

float LegalTextView::textWidth() const
{
    // The width rows are wrapped to. For example, a 400-pixel view with an 8-pixel scroll bar
    // gives 400 − 8 − 2 × 4 = 384.
    return static_cast<float> (getWidth() - getViewport()->getScrollBarThickness() - 2 * textInset);
}

void LegalTextView::setText (const juce::String& newText)
{
    text = newText;
    wrappedAt = -1.0f;
    wrap();
    // Without this, a new text would open at the previous text's scroll position.
    getViewport()->setViewPosition (0, 0);
}

void LegalTextView::resized()
{
    juce::ListBox::resized();
    // A move or a change of height keeps the rows.
    if (textWidth() != wrappedAt)
        wrap();
}

void LegalTextView::wrap()
{
    rows.clear();
    const auto width = textWidth();
    wrappedAt = width;

    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        // An empty line, a line that fits, or any line before the view has a positive width
        // becomes one row unchanged.
        if (width <= 0.0f || font.getStringWidthFloat (line) <= width)
        {
            rows.push_back (line);
            continue;
        }

        // Greedy by words; a word longer than the row is cut where it no longer fits.
        juce::String row;
        auto start = line.getCharPointer();
        while (!start.isEmpty())
        {
            auto end = start;
            // A word is its run of non-spaces plus the spaces after it, so the spacing inside a
            // row is kept.
            while (!end.isEmpty() && !end.isWhitespace())
                ++end;
            while (!end.isEmpty() && end.isWhitespace())
                ++end;
            const juce::String word (start, end);
            // Measured without the trailing spaces, so a word that fits only without them still
            // joins this row.
            if (row.isNotEmpty() && font.getStringWidthFloat (row + word.trimEnd()) > width)
            {
                rows.push_back (row.trimEnd());
                row = {};
            }
            row += word;
            // Cuts an overlong word at the longest prefix that fits and repeats on the rest. If
            // only 5 characters of "abcdefgh" fit, "abcde" becomes a row and "fgh" stays.
            while (font.getStringWidthFloat (row.trimEnd()) > width && row.length() > 1)
            {
                int fits = row.length() - 1;
                // fits never drops below 1, so each cut takes at least one character and the loop
                // ends.
                while (fits > 1 && font.getStringWidthFloat (row.substring (0, fits)) > width)
                    --fits;
                rows.push_back (row.substring (0, fits));
                row = row.substring (fits);
            }
            start = end;
        }
        if (row.isNotEmpty())
            rows.push_back (row.trimEnd());
    }
    // Makes the list ask getNumRows again.
    updateContent();
    repaint();
}

int LegalTextView::getNumRows() { return static_cast<int> (rows.size()); }

void LegalTextView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // Any index outside rows draws nothing.
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return;
    g.setColour (HousePalette::frame);
    g.setFont (font);
    g.drawText (rows[static_cast<size_t> (row)], textInset, 0, width - textInset, height,
                juce::Justification::centredLeft, false);
}

} // namespace kolu
