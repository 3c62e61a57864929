#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The import step's overview: the imported file's name and a few lines about its audio format. */
class ImportOverview : public juce::Component
{
public:
    ImportOverview();
    ~ImportOverview() override;

    /** Shows the file's name and, when a basic format reads it, its length, channels, sample rate, bit
        depth and channel layout. A file no format reads shows its name alone. [message thread] */
    void setFile (const juce::File& file);

    /** The information lines for a file, or an empty text when no basic format reads it. [message thread] */
    static juce::String describe (const juce::File& file);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label fileNameLabel;
    juce::Label fileInfoLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportOverview)
};

} // namespace kolu
