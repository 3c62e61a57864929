/*
 * Lays a progress bar, a title and a read-only status text over a faded background, and chooses
 * between two layouts by progress. update stores all three values and lays the view out again at
 * once. Which children show, the title's font and the title's height all depend on the progress
 * and on the title text.
 */
#include "ProgressOverview.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

namespace kolu
{
namespace
{
} // namespace

ProgressOverview::ProgressOverview()
{
    statusText.setMultiLine (true, true);
    statusText.setReadOnly (true);
    statusText.setJustification (juce::Justification::topLeft);
    statusText.setFont (Fonts::OpenSans.withHeight (12.0f));
    statusText.setColour (juce::TextEditor::textColourId, HousePalette::frame);
    statusText.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    statusText.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (Fonts::OpenSansBold.withHeight (18.0f));
    titleLabel.setColour (juce::Label::textColourId, HousePalette::frame);
    titleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    titleLabel.setBorderSize (juce::BorderSize<int> (0));
    titleLabel.setMinimumHorizontalScale (1.0f);

    addAndMakeVisible (background);
    addAndMakeVisible (progressBar);
    addAndMakeVisible (statusText);
    addAndMakeVisible (titleLabel);
}

ProgressOverview::~ProgressOverview() = default;

void ProgressOverview::update (const juce::String& title, const juce::String& text, float progress)
{
    statusText.setText (text, true);
    titleLabel.setText (title, juce::sendNotification);
    currentProgress = progress;
    progressBar.progress = progress;
    progressBar.repaint();
    // Called directly because the layout depends on the new values even when the size has not
    // changed.
    resized();
}

void ProgressOverview::resized()
{
    const int w = getWidth(), h = getHeight();
    background.setBounds (0, 0, w, h);
    if (currentProgress > 0.0f)
    {
        statusText.setMultiLine (true, true);
        titleLabel.setFont (Fonts::OpenSansBold.withHeight (12.0f));
        progressBar.setVisible (true);
        statusText.setVisible (true);
        progressBar.setBounds (0, 0, w, h / 3);
        // A title with a line break gets two 12 px lines. With h = 90 the bar takes 0..30, a
        // one-line title takes 30..42, and the status text takes the remaining 42..90.
        const int titleHeight = titleLabel.getText().contains ("\n") ? 24 : 12;
        titleLabel.setBounds (10, progressBar.getBottom(), w - 20, titleHeight);
        statusText.setBounds (10, titleLabel.getBottom(), w - 20, h - titleLabel.getBottom());
        return;
    }
    // A progress of 0 or less, negative included, gives the idle layout: one 18 px caption over
    // the whole area.
    titleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    titleLabel.setColour (juce::Label::textColourId, HousePalette::frame);
    progressBar.setVisible (false);
    statusText.setVisible (false);
    titleLabel.setFont (Fonts::OpenSansBold.withHeight (18.0f));
    titleLabel.setBounds (0, 0, w, h);
}

} // namespace kolu
