// The built program started as a user starts it, on a virtual display of its own, and driven by input
// synthesised at the X server: a file typed into the import chooser, a preset picked from its menu, analysis,
// normalisation with the gain search, and a save to a chosen path; then what goes wrong on the way.
// The test framework comes before the X headers, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "ProgramSession.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <X11/keysym.h>

#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kolu::test::program_end_to_end_test
{
namespace
{
constexpr auto analysisTimeout = std::chrono::seconds (120);

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        scratch = juce::File::createTempFile ("program-run");
        ASSERT_TRUE (scratch.createDirectory());
        audio = scratch.getChildFile ("audio");
        audio.createDirectory();
    }
    void TearDown() override { scratch.deleteRecursively(); }

    /** A programme whose loudness sits far below what its transients allow: normalised to a louder preset it
        needs the gain search and the limiter. */
    juce::File writeProgramme (const juce::String& name, double seconds, double transientPeakDb)
    {
        ProgrammeSpec spec;
        spec.seconds = seconds;
        spec.noisePeakDb = -20.0;
        spec.transientPeakDb = transientPeakDb;
        const auto file = audio.getChildFile (name);
        writeAudioFile (file, FileFormat::wav, spec.sampleRate, 24, makeProgramme (spec));
        return file;
    }

    static std::vector<juce::String> listing (const juce::File& folder)
    {
        std::vector<juce::String> names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.push_back (entry.getFile().getRelativePathFrom (folder));
        std::sort (names.begin(), names.end());
        return names;
    }

    /** Imports, picks the preset, analyses and normalises; presses "Use Values" during the search when asked. */
    static void normalise (ProgramSession& session, const juce::File& input, const juce::String& preset,
                           bool pressUseValues, bool screenshots)
    {
        session.importFile (input);
        ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (2); })) << "the file did not open";
        if (screenshots)
            session.screenshot ("normaliser-run-1-import");
        ASSERT_TRUE (session.pickPreset (preset,
                                         [&] (juce::Rectangle<int> menu)
                                         {
                                             if (screenshots)
                                                 session.screenshot ("normaliser-run-2-preset",
                                                                     session.windowArea.getUnion (menu));
                                         }))
            << "the preset was not taken";

        session.click (session.layout.tab[2]);
        ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (3); }, analysisTimeout))
            << "the analysis did not end";
        if (screenshots)
            session.screenshot ("normaliser-run-3-analysis");

        session.click (session.layout.tab[3]);
        if (pressUseValues || screenshots)
        {
            ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isUseValuesShowing(); }, analysisTimeout))
                << "no gain search appeared";
            if (screenshots)
                session.screenshot ("normaliser-run-4-gain-search");
            if (pressUseValues)
                session.click (session.layout.useValues);
        }
        const bool normalised = VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (4); }, analysisTimeout);
        if (!normalised)
            session.screenshot ("failed-normalisation");
        ASSERT_TRUE (normalised) << "the normalisation did not end";
        session.click (session.layout.tab[4]);
    }

    juce::File scratch, audio;
};

TEST_F (ProgramTest, TheWindowStaysOnTheScreenWhileTheImportStepWidensIt)
{
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{ { 1280, 1024 }, { 1600, 900 } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        const auto folder = scratch.getChildFile (juce::String (width));
        folder.createDirectory();
        ProgramSession session (folder, width, height);
        ASSERT_TRUE (session.waitForWindow());
        EXPECT_GE (session.windowArea.getX(), 0);
        EXPECT_LE (session.windowArea.getRight(), width);
        EXPECT_GE (session.windowArea.getY(), 0);
        EXPECT_LE (session.windowArea.getBottom(), height);
        EXPECT_EQ (session.close(), 0);
    }
}

TEST_F (ProgramTest, ANormalisedExportMeetsThePresetAndKeepsTheFormat)
{
    struct Run
    {
        const char* what;
        bool pressUseValues;
    };
    for (const auto& run : { Run{ "full gain search", false }, Run{ "\"Use Values\" during the search", true } })
    {
        SCOPED_TRACE (run.what);
        const auto folder = scratch.getChildFile (run.pressUseValues ? "use-values" : "full");
        folder.createDirectory();
        const auto input =
            writeProgramme (run.pressUseValues ? "long take.wav" : "take.wav", run.pressUseValues ? 240.0 : 30.0, -1.5);
        juce::MemoryBlock inputBefore;
        input.loadFileAsData (inputBefore);

        ProgramSession session (folder, 1600, 1200);
        const auto temporaryBefore = listing (session.temporary);
        ASSERT_TRUE (session.waitForWindow());
        ASSERT_NO_FATAL_FAILURE (normalise (session, input, "Spotify", run.pressUseValues, !run.pressUseValues));

        // The normalised file waits in a private folder of the temporary folder until it is saved.
        const auto temporaryWhileOpen = listing (session.temporary);
        EXPECT_EQ (temporaryWhileOpen.size(), temporaryBefore.size() + 2) << "a private folder holding one file";

        const auto destination = folder.getChildFile ("exported/normalised.wav");
        destination.getParentDirectory().createDirectory();
        session.saveAs (destination);
        ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return destination.existsAsFile(); })) << "nothing was saved";
        if (!run.pressUseValues)
            session.screenshot ("normaliser-run-5-export");

        EXPECT_EQ (session.close(), 0);
        EXPECT_EQ (listing (session.temporary), temporaryBefore) << "closing leaves the temporary folder as it was";

        const auto original = readAudioFile (input);
        const auto exported = readAudioFile (destination);
        EXPECT_EQ (exported.sampleRate, original.sampleRate);
        EXPECT_EQ (exported.channels.size(), original.channels.size());
        EXPECT_EQ (exported.bitsPerSample, original.bitsPerSample);
        EXPECT_EQ (exported.channels[0].size(), original.channels[0].size()) << "the whole programme";
        const auto reference = measureWithReference (exported.channels, exported.sampleRate);
        if (!run.pressUseValues)
        {
            EXPECT_NEAR (reference.integratedLoudness, -14.0, 0.1);
        }
        EXPECT_LE (reference.truePeakDb, -1.0);

        juce::MemoryBlock inputAfter;
        input.loadFileAsData (inputAfter);
        EXPECT_EQ (inputAfter, inputBefore);
    }
}

/** Writes the file in place: the framework's own replacement goes through a temporary sibling, which a name
    close to the longest allowed leaves no room for. */
void writeDirectly (const juce::File& file, const char* text)
{
    std::ofstream stream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    stream << text;
}

/** A folder nobody may add to: read-only for an ordinary user; as root, where permissions do not hold, marked
    immutable. Released again at the end. */
class LockedFolder
{
public:
    explicit LockedFolder (const juce::File& folder) : path (folder.getFullPathName().toStdString())
    {
        if (geteuid() != 0)
        {
            locked = chmod (path.c_str(), 0555) == 0;
            return;
        }
        const int fd = open (path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags |= FS_IMMUTABLE_FL;
            locked = ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close (fd);
    }
    ~LockedFolder()
    {
        if (geteuid() != 0)
        {
            chmod (path.c_str(), 0755);
            return;
        }
        const int fd = open (path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl (fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            close (fd);
    }
    bool locked = false;

private:
    std::string path;
};

TEST_F (ProgramTest, FailuresShowTheirNoticeAndTheWorkflowGoesOn)
{
    const auto good = writeProgramme ("good.wav", 8.0, -100.0);
    const auto unreadable = audio.getChildFile ("broken.wav");
    unreadable.replaceWithText ("this is no wave file");
    const auto silent = audio.getChildFile ("silence.wav");
    writeAudioFile (silent, FileFormat::wav, 48000.0, 24, Channels (2, std::vector<float> (48000 * 5, 0.0f)));

    ProgramSession session (scratch.getChildFile ("session"), 1600, 1200);
    const auto temporaryBefore = listing (session.temporary);
    ASSERT_TRUE (session.waitForWindow());

    const auto acknowledge = [&]
    {
        session.click (session.layout.noticeOk);
        return VirtualDisplay::waitUntil ([&] { return !session.isNoticeShowing(); });
    };

    // An unreadable file: a notice, and the import chooser stays.
    session.importFile (unreadable);
    ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isNoticeShowing(); })) << "no notice";
    ASSERT_TRUE (acknowledge());
    EXPECT_FALSE (session.isTabUnlocked (1));

    // A silent file opens and is analysed, but cannot be normalised: a notice, back to the import step.
    session.importFile (silent);
    ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (2); }));
    session.click (session.layout.tab[2]);
    ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (3); }, analysisTimeout));
    session.click (session.layout.tab[3]);
    ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isNoticeShowing(); })) << "no notice";
    ASSERT_TRUE (acknowledge());
    EXPECT_FALSE (session.isTabUnlocked (3));

    // The workflow goes on with a good file.
    ASSERT_NO_FATAL_FAILURE (normalise (session, good, "EBU R-128 v.3", false, false));

    // Saves that cannot be written: over an existing file in a folder nobody may add to, and over an existing
    // file whose name leaves no room for the copy's temporary sibling. Each existing file stays as it was.
    const auto lockedFolder = scratch.getChildFile ("locked");
    lockedFolder.createDirectory();
    const auto inLockedFolder = lockedFolder.getChildFile ("existing.wav");
    writeDirectly (inLockedFolder, "keep me");
    const auto longName = scratch.getChildFile (juce::String::repeatedString ("n", 245) + ".wav");
    writeDirectly (longName, "keep me too");
    std::vector<juce::File> destinations{ longName };
    {
        LockedFolder lock (lockedFolder);
        if (lock.locked)
            destinations.push_back (inLockedFolder);
        else
            std::cout << "The locked-folder save is left out: this system lets nobody lock a folder here.\n";

        for (const auto& destination : destinations)
        {
            SCOPED_TRACE (destination.getFileName());
            const auto before = destination.loadFileAsString();
            ASSERT_TRUE (before.isNotEmpty());
            session.saveAs (destination);
            // "replace it?": yes
            session.click (session.layout.replaceYes);
            ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isExportNoticeShowing(); })) << "no notice";
            session.click (session.layout.exportNoticeOk);
            ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return !session.isExportNoticeShowing(); }));
            EXPECT_EQ (destination.loadFileAsString(), before);
        }
    }
    EXPECT_EQ (listing (lockedFolder), std::vector<juce::String>{ "existing.wav" });

    // And a save that can be written still works.
    const auto destination = scratch.getChildFile ("saved.wav");
    session.saveAs (destination);
    EXPECT_TRUE (VirtualDisplay::waitUntil ([&] { return destination.existsAsFile(); }));

    EXPECT_EQ (session.close(), 0);
    EXPECT_EQ (listing (session.temporary), temporaryBefore);
}
} // namespace
} // namespace kolu::test::program_end_to_end_test
