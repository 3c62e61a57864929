/*
 * Writes sparse WAV files into a per-test temporary folder and checks what ImportOverview shows
 * for each. It checks the file name, a length and format summary, and where the two labels sit
 * with and without readable audio. ImportPage is checked for its single audio filter. Its chooser
 * must follow the page's size and pass the picked file to the page's callback.
 */
#include "ImportOverview.h"
#include "ImportPage.h"
#include "WaveFiles.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::import_test
{
namespace
{
struct Import : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    // Initialised from folderHolder, which must be declared first. The TemporaryFile only supplies
    // an unused path, and SetUp turns that path into a directory.
    juce::File folder = folderHolder.getFile();
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (Import, OverviewDescribesTheFile)
{
    struct Case
    {
        const char* name;
        int channels;
        std::uint32_t rate;
        int bits;
        std::uint64_t frames;
        const char* expected;
    };
    // 2 646 000 frames at 44100 Hz is 60 s, "1 min". 40 frames at 48 kHz is under a second and
    // reads "0". 90 × 60 × 8000 frames is 90 min, "1 hr 30 mins". Channel count 2 gives Stereo and
    // 1 gives Mono.
    const Case cases[] = {
        { "Take.One.Final.WAV", 2, 44100, 24, 2646000,
          "Length: 1 min\nChannels: 2\nSample Rate: 44100\nBit Depth: 24\nStereo" },
        { "click.wav", 1, 48000, 16, 40, "Length: 0\nChannels: 1\nSample Rate: 48000\nBit Depth: 16\nMono" },
        { "long.wav", 1, 8000, 8, 90ull * 60 * 8000,
          "Length: 1 hr 30 mins\nChannels: 1\nSample Rate: 8000\nBit Depth: 8\nMono" },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        test::writeSparseWave (file, c.channels, c.rate, c.bits, c.frames);
        ImportOverview overview;
        overview.setBounds (0, 0, 180, 118);
        overview.setFile (file);
        EXPECT_EQ (overview.fileNameLabel.getText(), c.name);
        EXPECT_EQ (overview.fileInfoLabel.getText(), c.expected) << c.name;
        EXPECT_EQ (overview.fileNameLabel.getBounds(), juce::Rectangle<int> (10, 10, 160, 25));
        // The info label fills the rest of the 118 px height below the 25 px name, inset 10 px on
        // each side of 180.
        EXPECT_EQ (overview.fileInfoLabel.getBounds(), juce::Rectangle<int> (10, 35, 160, 83));
    }
}

TEST_F (Import, OverviewShowsTheNameAloneForFilesNoFormatReads)
{
    const auto garbage = folder.getChildFile ("notes.wav");
    garbage.replaceWithText ("not audio at all");
    const auto silentRate = folder.getChildFile ("zero rate.wav");
    test::writeSparseWave (silentRate, 1, 0, 16, 100);
    // Unparseable text, a zero sample rate and a file that does not exist all leave the info empty
    // and the name at the prompt's centred position.
    for (const auto& file : { garbage, silentRate, folder.getChildFile ("missing.wav") })
    {
        ImportOverview overview;
        overview.setBounds (0, 0, 180, 118);
        overview.setFile (file);
        EXPECT_EQ (overview.fileNameLabel.getText(), file.getFileName());
        EXPECT_TRUE (overview.fileInfoLabel.getText().isEmpty());
        EXPECT_EQ (overview.fileNameLabel.getBounds(), juce::Rectangle<int> (10, 49, 160, 25));
    }
}

TEST (ImportOverviewTest, PromptSitsInTheMiddleOnWhite)
{
    ImportOverview overview;
    const auto image = test::renderComponent (overview, 180, 118);
    EXPECT_EQ (overview.fileNameLabel.getText(), "Select or drop file...");
    EXPECT_EQ (overview.fileNameLabel.getBounds(), juce::Rectangle<int> (10, 49, 160, 25));
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::white);
}

TEST (ImportPageTest, FilterListsEveryBasicFormat)
{
    ImportPage page ([] (juce::File) {});
    ASSERT_EQ (page.filters.size(), 1u);
    EXPECT_EQ (page.filters[0].description, "Audio Files");
    const auto& ext = page.filters[0].extensions;
    ASSERT_GE (ext.size(), 6);
    EXPECT_EQ (ext[0], ".wav");
    EXPECT_EQ (ext[1], ".bwf");
    EXPECT_EQ (ext[2], ".aiff");
    EXPECT_EQ (ext[3], ".aif");
    EXPECT_EQ (ext[4], ".flac");
    EXPECT_EQ (ext[5], ".ogg");
}

TEST_F (Import, ChooserFollowsThePageAndDeliversUpperCaseFiles)
{
    const auto take = folder.getChildFile ("TAKE.WAV");
    test::writeSparseWave (take, 1, 48000, 16, 10);
    juce::File chosen;
    ImportPage page ([&chosen] (juce::File f) { chosen = f; });
    page.setSize (300, 200); // nothing to lay out yet
    page.chooser = std::make_unique<FileChooserWindow> (page.filters, 5, take, page.fileChosenCallback,
                                                        page.houseLookAndFeel, true, true);
    page.addAndMakeVisible (*page.chooser);
    // The size was set before the chooser existed and is not changing now, so resized is called by
    // hand to lay the new chooser out.
    page.resized();
    EXPECT_EQ (page.chooser->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    page.setSize (640, 480);
    EXPECT_EQ (page.chooser->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    EXPECT_TRUE (page.chooser->getFilters()[0].filter.isFileSuitable (take));
    page.chooser->browser->setFileName (take.getFileName());
    page.chooser->okButton->triggerClick();
    // The click and the callback it leads to travel through the message loop, hence the dispatch
    // wait.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (chosen, take);
}

} // namespace
} // namespace kolu::import_test
