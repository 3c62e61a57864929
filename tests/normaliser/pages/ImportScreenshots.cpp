// The import page with its chooser, and the import overview before and after a file.
#include "ImportOverview.h"
#include "ImportPage.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kolu::screenshots
{
namespace
{
// Builds the page with a no-op callback and gives it a FileChooserWindow rooted at the temporary
// folder, wired to the page's own filters, callback and look-and-feel.
std::unique_ptr<juce::Component> importPage()
{
    auto page = std::make_unique<ImportPage> ([] (juce::File) {});
    page->chooser = std::make_unique<FileChooserWindow> (page->filters, 5,
                                                         juce::File::getSpecialLocation (juce::File::tempDirectory),
                                                         page->fileChosenCallback, page->houseLookAndFeel, true, true);
    page->addAndMakeVisible (*page->chooser);
    return page;
}

/** A one-second stereo file in the temporary folder, written once. */
juce::File sampleFile()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kolu Take.wav");
    // Removes any earlier copy first, because JUCE's FileOutputStream writes at the end of an
    // existing file rather than truncating it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 24, {}, 0));
    // 44100 frames at 44100 Hz make the one second, with both channels cleared to zeros.
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    writer->writeFromAudioSampleBuffer (silence, 0, 44100);
    return file;
}

const Registration page{ { "pages-import-page", 700, 500, importPage } };
const Registration prompt{ { "pages-import-overview-prompt", 163, 118,
                             [] { return std::make_unique<ImportOverview>(); } } };
const Registration filled{ { "pages-import-overview-file", 163, 118,
                             []
                             {
                                 auto overview = std::make_unique<ImportOverview>();
                                 // Sized before setFile, the same order the import tests use, so
                                 // the labels are laid out for the 163 by 118 capture.
                                 overview->setSize (163, 118);
                                 overview->setFile (sampleFile());
                                 return overview;
                             } } };
} // namespace
} // namespace kolu::screenshots
