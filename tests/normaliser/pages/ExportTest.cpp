/*
 * Tests exporting the normalised file: the export page's proposed names, its result face and its
 * failure notice, and the copy beneath it. SafeFileCopy is checked for the mode a new or replaced
 * file gets, for keeping the process's umask intact while other threads create files, for leaving
 * the destination untouched when any step fails, and for recognising the source itself through a
 * hard or symbolic link. The fixture builds a fresh folder with a music subfolder for each test
 * and pins the umask to 022 for the test's length.
 */
#include "ExportOverview.h"
#include "ExportPage.h"
#include "support/MouseEvents.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kolu::export_test
{
namespace
{
mode_t modeOf (const juce::File& file)
{
    // The struct is zeroed, so a file that cannot be stat'ed reports mode 0 and fails the
    // comparison.
    struct stat info
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return info.st_mode & 07777;
}

struct Export : ::testing::Test
{
    void SetUp() override
    {
        // The temporary file's path is unused, so it is created here as a directory rather than a
        // file.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (music.createDirectory());
        ASSERT_TRUE (normalised.replaceWithText ("normalised audio"));
        imported.replaceWithText ("original flac");
        // With mask 022, a new copy is expected to get 0666 & ~022 = 0644; the caller's mask is
        // kept for TearDown.
        oldMask = ::umask (022);
        page.setSize (700, 500);
    }
    void TearDown() override
    {
        ::umask (oldMask);
        ::chmod (music.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    /** Names in the music folder apart from the ones the test made. */
    int leftovers() const { return music.findChildFiles (juce::File::findFiles, false, "*").size(); }

    juce::TemporaryFile folderHolder;
    // Members are initialised in declaration order, so each path below is built from the one
    // declared before it.
    juce::File folder = folderHolder.getFile();
    juce::File music = folder.getChildFile ("music");
    juce::File normalised = folder.getChildFile ("normalised.wav");
    juce::File imported = music.getChildFile ("song.flac");
    mode_t oldMask = 0;
    ExportPage page;
};

TEST_F (Export, ProposalsCountOnInBrackets)
{
    page.setFileLocations (imported, normalised);
    // The proposal takes the imported file's name with the .wav extension in the same folder.
    EXPECT_EQ (page.proposedFile, music.getChildFile ("song.wav"));
    page.copyTo (page.proposedFile);
    ASSERT_NE (page.saveAnotherCopyButton, nullptr);
    page.saveAnotherCopyButton->triggerClick();
    // The click is handled asynchronously; running the loop for 30 ms lets the page update its
    // proposal.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // Once song.wav exists, the next proposal counts on in brackets.
    EXPECT_EQ (page.proposedFile, music.getChildFile ("song(2).wav"));
    EXPECT_TRUE (page.showChooser);
    page.copyTo (page.proposedFile);
    page.saveAnotherCopyButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (page.proposedFile, music.getChildFile ("song(3).wav"));
}

TEST_F (Export, CopiesANewFileAndReplacesAnExistingOne)
{
    page.setFileLocations (imported, normalised);
    const auto fresh = music.getChildFile ("fresh.wav");
    page.copyTo (fresh);
    EXPECT_EQ (fresh.loadFileAsString(), "normalised audio");
    // Trace: the mask 022 clears the group and other write bits of 0666, leaving 0644.
    EXPECT_EQ (modeOf (fresh), 0644u);

    const auto existing = music.getChildFile ("existing.wav");
    existing.replaceWithText ("old take");
    ::chmod (existing.getFullPathName().toRawUTF8(), 0640);
    page.copyTo (existing);
    EXPECT_EQ (existing.loadFileAsString(), "normalised audio");
    // A replaced file keeps its own mode 0640 instead of taking one from the mask.
    EXPECT_EQ (modeOf (existing), 0640u);
    EXPECT_EQ (normalised.loadFileAsString(), "normalised audio");
    EXPECT_EQ (leftovers(), 3); // song.flac, fresh.wav, existing.wav
}

TEST_F (Export, ANewCopyTakesItsModeFromTheMaskWithoutChangingIt)
{
    struct Case
    {
        mode_t mask;
        mode_t expectedMode;
    };
    // Each case is 0666 with the mask's bits cleared: 027 gives 0640, 077 gives 0600, 002 gives
    // 0664.
    for (const auto& c : { Case{ 022, 0644 }, Case{ 027, 0640 }, Case{ 077, 0600 }, Case{ 002, 0664 } })
    {
        SCOPED_TRACE (std::to_string (c.mask));
        ::umask (c.mask);
        const auto copy = music.getChildFile ("mask" + juce::String (static_cast<int> (c.mask)) + ".wav");
        ASSERT_TRUE (SafeFileCopy::copy (normalised, copy).succeeded);
        EXPECT_EQ (modeOf (copy), c.expectedMode);
        // umask returns the previous mask, so getting c.mask back shows the copy left the mask as
        // it was.
        EXPECT_EQ (::umask (c.mask), c.mask);
    }

    // Files another thread creates while copies run keep the process's mask: it is never set to 0 to be read.
    ::umask (022);
    std::atomic<bool> copying{ true };
    std::atomic<int> createdWithOtherMode{ 0 };
    std::thread creator (
        [&]
        {
            const auto path = folder.getChildFile ("created by another thread").getFullPathName();
            while (copying)
            {
                // O_EXCL makes each round create a new file, which receives 0666 minus the
                // process's current mask; with 022 in place that is 0644, and anything else means
                // the mask was changed during a copy.
                const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0)
                {
                    struct stat info
                    {
                    };
                    ::fstat (fd, &info);
                    if ((info.st_mode & 07777) != 0644)
                        ++createdWithOtherMode;
                    ::close (fd);
                    ::unlink (path.toRawUTF8());
                }
            }
        });
    // Three hundred copies give the creator thread many chances to run while a copy is under way.
    for (int i = 0; i < 300; ++i)
        SafeFileCopy::copy (normalised, music.getChildFile ("again.wav"));
    copying = false;
    creator.join();
    EXPECT_EQ (createdWithOtherMode, 0);
}

TEST_F (Export, ResultFaceAndOpenLocation)
{
    juce::File opened;
    // The open-folder action is replaced so the test records the folder instead of launching a
    // file manager.
    page.openFolder = [&opened] (const juce::File& f) { opened = f; };
    page.setFileLocations (imported, normalised);
    page.copyTo (music.getChildFile ("song.wav"));
    EXPECT_FALSE (page.showChooser);
    EXPECT_FALSE (page.chooser->isVisible());
    ASSERT_NE (page.resultLabel, nullptr);
    EXPECT_EQ (page.resultLabel->getText(),
               "Audio file successfully exported to " + music.getChildFile ("song.wav").getFullPathName());
    EXPECT_EQ (page.openLocationButton->getBounds(), juce::Rectangle<int> (190, 292, 150, 40));
    EXPECT_EQ (page.saveAnotherCopyButton->getBounds(), juce::Rectangle<int> (360, 292, 150, 40));
    EXPECT_EQ (page.resultLabel->getBounds(), juce::Rectangle<int> (10, 166, 680, 50));
    page.openLocationButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (opened, music);
}

TEST_F (Export, FailedCopiesLeaveTheDestinationAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void (Export&)> arrange;
    };
    const Case cases[] = {
        { "read-only folder", [] (Export& t) { ::chmod (t.music.getFullPathName().toRawUTF8(), 0555); } },
        { "source gone", [] (Export& t) { t.normalised.deleteFile(); } },
        { "write fails part-way",
          [] (Export& t)
          {
              // Writes of more than 4 bytes write only 4; a write of 4 bytes or fewer fails with
              // ENOSPC, so the copy fails after putting part of the data down.
              t.page.copySystem.write = [] (int fd, const void* data, std::size_t size) -> ssize_t
              {
                  if (size > 4)
                      return ::write (fd, data, 4);
                  errno = ENOSPC;
                  return -1;
              };
          } },
        { "rename refused",
          [] (Export& t)
          {
              // Every rename fails with EXDEV, the error for a cross-device move.
              t.page.copySystem.rename = [] (const char*, const char*)
              {
                  errno = EXDEV;
                  return -1;
              };
          } },
    };
    // Root ignores permission bits, so a read-only folder would not make the copy fail.
    if (::geteuid() == 0)
        GTEST_LOG_ (INFO) << "running as root: the read-only folder does not stop a copy, so that case is left out";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (::geteuid() == 0 && juce::String (c.name) == "read-only folder")
            continue;
        normalised.replaceWithText ("normalised audio");
        const auto destination = music.getChildFile ("song.wav");
        destination.replaceWithText ("the user's song");
        ::chmod (destination.getFullPathName().toRawUTF8(), 0600);
        // Earlier cases replace write or rename, so each case starts from the ordinary system
        // calls and a hidden notice.
        page.copySystem = SafeFileCopy::ordinarySystem();
        page.notice.setVisible (false);
        page.setFileLocations (imported, normalised);
        c.arrange (*this);

        page.copyTo (destination);
        ::chmod (music.getFullPathName().toRawUTF8(), 0755);

        EXPECT_EQ (destination.loadFileAsString(), "the user's song");
        EXPECT_EQ (modeOf (destination), 0600u);
        // Two files means no temporary or partly written file was left in the folder.
        EXPECT_EQ (music.findChildFiles (juce::File::findFiles, false, "*").size(), 2); // song.flac, song.wav
        EXPECT_TRUE (page.notice.isVisible());
        EXPECT_TRUE (page.notice.message.startsWith ("The file could not be exported: "));
        // The prefix alone is 32 characters, so a longer message carries a reason after it.
        EXPECT_GT (page.notice.message.length(), 32);
        EXPECT_TRUE (page.showChooser);
        EXPECT_TRUE (page.chooser->isVisible());
        EXPECT_TRUE (page.resultLabel == nullptr || !page.resultLabel->isVisible());
    }
}

TEST_F (Export, TheChoosersSaveButtonExportsAndAsksBeforeReplacing)
{
    page.setFileLocations (imported, normalised);
    page.chooser->browser->setFileName ("chosen.wav");
    page.chooser->okButton->triggerClick();
    // The OK click is handled through the message loop, which runs for 50 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (music.getChildFile ("chosen.wav").loadFileAsString(), "normalised audio");
    EXPECT_FALSE (page.showChooser);

    const auto existing = music.getChildFile ("kept.wav");
    existing.replaceWithText ("the user's song");
    page.setFileLocations (imported, normalised);
    page.chooser->browser->setFileName ("kept.wav");
    page.chooser->okButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The name exists, so the chooser shows its confirmation instead of exporting, and the file
    // keeps its text.
    EXPECT_TRUE (page.chooser->errorBox.isVisible()) << "the chooser asks first";
    EXPECT_EQ (existing.loadFileAsString(), "the user's song");
    EXPECT_TRUE (page.showChooser);
}

TEST_F (Export, FolderGoneIsReported)
{
    page.setFileLocations (imported, normalised);
    page.copyTo (folder.getChildFile ("gone").getChildFile ("song.wav"));
    EXPECT_TRUE (page.notice.isVisible());
    // A missing folder is reported with the system's text for ENOENT.
    EXPECT_TRUE (page.notice.message.contains ("No such file or directory"));
}

TEST_F (Export, TheSameFileIsLeftAlone)
{
    const auto hardLink = music.getChildFile ("hard.wav");
    const auto symbolicLink = music.getChildFile ("symbolic.wav");
    // A hard link shares the normalised file's inode, and the symbolic link resolves to it, so all
    // three destinations are the same file.
    ASSERT_EQ (::link (normalised.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (normalised.createSymbolicLink (symbolicLink, true));
    for (const auto& destination : { normalised, hardLink, symbolicLink })
    {
        const auto result = SafeFileCopy::copy (normalised, destination);
        EXPECT_TRUE (result.succeeded);
        EXPECT_TRUE (result.sameFile);
        EXPECT_EQ (normalised.loadFileAsString(), "normalised audio");
    }
    page.setFileLocations (imported, normalised);
    // Exporting onto a link to the source still counts as success and leaves the link in place.
    page.copyTo (symbolicLink);
    EXPECT_FALSE (page.showChooser);
    EXPECT_TRUE (symbolicLink.isSymbolicLink());
}

TEST_F (Export, NamesDifferingInCaseAreTwoFiles)
{
    const auto lower = music.getChildFile ("song.wav");
    const auto upper = music.getChildFile ("Song.wav");
    lower.replaceWithText ("normalised audio");
    upper.replaceWithText ("another take");
    // On a case-sensitive file system the two names are separate files, so a real copy takes
    // place.
    const auto result = SafeFileCopy::copy (lower, upper);
    EXPECT_TRUE (result.succeeded);
    EXPECT_FALSE (result.sameFile);
    EXPECT_EQ (upper.loadFileAsString(), "normalised audio");
}

TEST (ExportOverviewTest, LayoutCursorAndPresses)
{
    ExportOverview overview;
    overview.setVisible (true);
    overview.setBounds (0, 0, 163, 118);
    // The hint takes the upper half, 59 of 118 rows; the icon takes the lower half from x 54 to
    // the right edge.
    EXPECT_EQ (overview.hintLabel.getBounds(), juce::Rectangle<int> (0, 0, 163, 59));
    EXPECT_EQ (overview.dragIcon.getBounds(), juce::Rectangle<int> (54, 59, 108, 59));
    EXPECT_EQ (overview.hintLabel.getText(), "Drag or select location...");

    // Over the icon the cursor offers a drag; over the hint it is the normal cursor.
    overview.mouseMove (test::mouseEventAt (overview, { 80.0f, 90.0f }, { 80.0f, 90.0f }));
    EXPECT_EQ (overview.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    overview.mouseMove (test::mouseEventAt (overview, { 80.0f, 20.0f }, { 80.0f, 20.0f }));
    EXPECT_EQ (overview.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // The hint takes the presses over the upper half; the overview's own handler sees the lower half.
    EXPECT_EQ (overview.getComponentAt (80, 20), &overview.hintLabel);
    // Without intercepting clicks, a press at (10, 90), which lies outside both children, would
    // not be taken by the overview.
    overview.setInterceptsMouseClicks (true, true);
    EXPECT_EQ (overview.getComponentAt (10, 90), &overview);
}

} // namespace
} // namespace kolu::export_test
