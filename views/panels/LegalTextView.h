#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kolu
{

/** A read-only, word-wrapped text in a list that scrolls, for licence texts of any length: only the rows
    on screen are drawn, so a two-megabyte copyright file opens at once (a text editor lays out the whole
    text first, which takes seconds). */
class LegalTextView : public juce::ListBox, private juce::ListBoxModel
{
public:
    LegalTextView();
    ~LegalTextView() override;

    /** Shows the text from its top. [message thread] */
    void setText (const juce::String& newText);

    const juce::String& getText() const noexcept { return text; }

    /** The text as wrapped into rows at the current width. [message thread] */
    const std::vector<juce::String>& getRows() const noexcept { return rows; }

    void resized() override;

    static constexpr float fontHeight = 13.0f;
    static constexpr int rowHeight = 16;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void wrap();
    float textWidth() const;

    juce::String text;
    std::vector<juce::String> rows;
    juce::Font font;
    float wrappedAt = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LegalTextView)
};

} // namespace kolu
