/*
 * Shows a chosen file's name and, when an audio reader can open it, its length, channels, sample
 * rate, bit depth and channel layout. setFile fills both labels and lays them out again. resized
 * centres the name on its own while the info text is empty; otherwise the name goes at the top
 * with the info below it.
 */
#include "ImportOverview.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace kolu
{
namespace
{

void styleLabel (juce::Label& label, float height, juce::Justification justification)
{
    label.setColour (juce::Label::textColourId, HousePalette::frame);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    label.setFont (Fonts::OpenSans.withHeight (height));
    label.setJustificationType (justification);
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Each format that claims the file is tried in registration order, and the first reader that
    // opens it wins.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (!format->canHandleFile (file))
            continue;
        auto stream = file.createInputStream();
        // If the file cannot be opened as a stream, the next format is tried.
        if (stream == nullptr)
            continue;
        // The reader takes the stream when it succeeds; otherwise the stream stays ours.
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            // The reader now owns the stream, so unique_ptr must not delete it.
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }
    return nullptr;
}
} // namespace

ImportOverview::ImportOverview()
{
    styleLabel (fileNameLabel, 17.0f, juce::Justification::centred);
    styleLabel (fileInfoLabel, 12.0f, juce::Justification::left);
    // A scale of 1.0 stops the label from squeezing its text horizontally.
    fileInfoLabel.setMinimumHorizontalScale (1.0f);
    fileNameLabel.setText ("Select or drop file...", juce::dontSendNotification);
    addAndMakeVisible (fileNameLabel);
    addAndMakeVisible (fileInfoLabel);
}

ImportOverview::~ImportOverview() = default;

juce::String ImportOverview::describe (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = openReader (formats, file);
    // Without a reader, or with a rate that gives no length, there is nothing sound to say.
    if (reader == nullptr || !(reader->sampleRate > 0.0) || !std::isfinite (reader->sampleRate))
        return {};

    // 441000 samples at 44100 Hz give 10 seconds. A NaN rate fails the > 0 test above, and an
    // infinite rate is caught by isfinite.
    const auto seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
    // A zero length is shown as "0".
    return "Length: " + juce::RelativeTime (seconds).getDescription ("0") +
           "\nChannels: " + juce::String (reader->numChannels) + "\nSample Rate: " + juce::String (reader->sampleRate) +
           "\nBit Depth: " + juce::String (reader->bitsPerSample) + "\n" + reader->getChannelLayout().getDescription();
}

void ImportOverview::setFile (const juce::File& file)
{
    fileNameLabel.setText (file.getFileName(), juce::sendNotification);
    // An unreadable file leaves the info empty, which makes resized centre the name.
    fileInfoLabel.setText (describe (file), juce::sendNotification);
    resized();
}

void ImportOverview::paint (juce::Graphics& g) { g.fillAll (juce::Colours::white); }

void ImportOverview::resized()
{
    const int w = getWidth(), h = getHeight();
    if (fileInfoLabel.getText().isEmpty())
    {
        // With a height of 200, the name goes at y = 90.
        fileNameLabel.setBounds (10, h / 2 - 10, w - 20, 25);
        return;
    }
    fileNameLabel.setBounds (10, 10, w - 20, 25);
    const int b = fileNameLabel.getBottom();
    fileInfoLabel.setBounds (10, b, w - 20, h - b);
}

} // namespace kolu
