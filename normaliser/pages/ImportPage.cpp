/*
 * Keeps the file callback and one audio filter built at construction. On destruction the chooser
 * goes before the look-and-feel. Once a chooser is set, it is stretched over the page.
 */
#include "ImportPage.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kolu
{

ImportPage::ImportPage (std::function<void (juce::File)> onFileChosen)
    : fileChosenCallback (std::move (onFileChosen)), filters{ audioFilesFilter() }
{
}

ImportPage::~ImportPage()
{
    // The chooser uses the page's look-and-feel: it goes first.
    chooser.reset();
    setLookAndFeel (nullptr);
}

// A throwaway manager lists the basic formats. Their extensions are appended as given, so an
// extension shared by two formats appears twice.
FileFilterInfo ImportPage::audioFilesFilter()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    FileFilterInfo info;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        info.extensions.addArray (formats.getKnownFormat (i)->getFileExtensions());
    info.description = "Audio Files";
    return info;
}

void ImportPage::resized()
{
    if (chooser != nullptr)
        chooser->setBounds (getLocalBounds());
}

} // namespace kolu
