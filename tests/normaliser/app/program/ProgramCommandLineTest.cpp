// The built program's command line and its end on signals: the answers it gives without a window, a file named
// on the command line imported as a drop would be, and SIGTERM and SIGINT closing it as its close button does.
// The test framework comes before the X headers, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "ProgramSession.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <csignal>
#include <string>
#include <vector>

namespace kolu::test::program_command_line_test
{
namespace
{
class ProgramCommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        scratch = juce::File::createTempFile ("program-command-line");
        ASSERT_TRUE (scratch.createDirectory());
        audio = scratch.getChildFile ("audio");
        audio.createDirectory();
    }
    void TearDown() override { scratch.deleteRecursively(); }

    juce::File writeTake (const juce::String& name)
    {
        const auto file = audio.getChildFile (name);
        writeAudioFile (file, FileFormat::wav, 48000.0, 24, Channels (2, std::vector<float> (48000 * 3, 0.25f)));
        return file;
    }

    static std::vector<std::string> entriesOf (const juce::File& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.push_back (entry.getFile().getFileName().toStdString());
        return names;
    }

    juce::File scratch, audio;
};

TEST_F (ProgramCommandLineTest, HelpVersionAndUnknownOptionsAnswerWithoutADisplayOrAWindow)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::vector<juce::String> output, errors; // texts each stream holds; none: it stays empty
        const char* label;
    };
    const juce::String version = juce::String ("Kolu Loudness Normaliser ") + KOLU_PROJECT_VERSION + "\n";
    const std::vector<Case> cases{
        { { "--version" }, 0, { version }, {}, "--version" },
        { { "--help" }, 0, { "Usage: ", "--version", "FILE" }, {}, "--help" },
        { { "-h", "take.wav" }, 0, { "Usage: " }, {}, "-h before a file" },
        { { "--frobnicate" }, 2, {}, { "'--frobnicate'", "Usage: " }, "an unknown option" },
        { { "take.wav", "-x" }, 2, {}, { "'-x'", "Usage: " }, "an unknown option after a file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto folder = scratch.getChildFile (juce::String (&c - cases.data()));
        for (const auto* name : { "home", "config", "tmp" })
            folder.getChildFile (name).createDirectory();
        const auto output = folder.getChildFile ("output.txt");
        const auto errors = folder.getChildFile ("errors.txt");
        {
            // No display at all: a program that reached for its window could not answer.
            ProgramProcess program (
                juce::File (KOLU_NORMALISER_PROGRAM),
                { { "HOME", folder.getChildFile ("home").getFullPathName().toStdString() },
                  { "XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toStdString() },
                  { "TMPDIR", folder.getChildFile ("tmp").getFullPathName().toStdString() },
                  { "DISPLAY", std::nullopt },
                  { "WAYLAND_DISPLAY", std::nullopt } },
                output, c.arguments, errors);
            EXPECT_EQ (program.waitForExit (std::chrono::seconds (30)), c.status);
        }
        const auto outputText = output.loadFileAsString();
        const auto errorText = errors.loadFileAsString();
        if (c.output.empty())
        {
            EXPECT_EQ (outputText, "");
        }
        for (const auto& text : c.output)
            EXPECT_TRUE (outputText.contains (text)) << outputText;
        if (c.errors.empty())
        {
            EXPECT_EQ (errorText, "");
        }
        for (const auto& text : c.errors)
            EXPECT_TRUE (errorText.contains (text)) << errorText;
        EXPECT_EQ (entriesOf (folder.getChildFile ("tmp")), std::vector<std::string>{})
            << "no private temporary folder";
        EXPECT_EQ (entriesOf (folder.getChildFile ("config")), std::vector<std::string>{}) << "no settings";
    }
}

TEST_F (ProgramCommandLineTest, AFileNamedOnTheCommandLineIsImportedAsADropWouldBe)
{
    const auto take = writeTake ("take.wav");
    const auto spaced = writeTake ("my take.wav");
    const auto broken = audio.getChildFile ("broken.wav");
    broken.replaceWithText ("this is no wave file");
    struct Case
    {
        std::vector<std::string> arguments;
        bool opens;
        const char* label;
    };
    const std::vector<Case> cases{
        { { take.getFullPathName().toStdString() }, true, "a path" },
        { { "file://" + audio.getFullPathName().toStdString() + "/my%20take.wav" }, true, "a file URI" },
        { { audio.getChildFile ("notes.txt").getFullPathName().toStdString(), take.getFullPathName().toStdString() },
          true,
          "the first file with an audio extension" },
        { { broken.getFullPathName().toStdString() }, false, "a file that cannot be read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ProgramSession session (scratch.getChildFile (juce::String (&c - cases.data())), 1600, 1200, c.arguments);
        ASSERT_TRUE (session.waitForWindow());
        if (c.opens)
        {
            EXPECT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (2); })) << "not imported";
            EXPECT_FALSE (session.isNoticeShowing());
        }
        else
        {
            // The window stays, with the notice a bad drop gets and nothing imported.
            ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isNoticeShowing(); })) << "no notice";
            session.click (session.layout.noticeOk);
            ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return !session.isNoticeShowing(); }));
            EXPECT_FALSE (session.isTabUnlocked (1));
        }
        // Ended by SIGTERM rather than a close request: a close request that reaches the X connection while the
        // framework waits there for a reply of its own can sit unread until more X traffic arrives, which this
        // idle session never sends.
        session.program->sendSignal (SIGTERM);
        EXPECT_EQ (session.program->waitForExit (std::chrono::seconds (30)), 0);
    }
}

TEST_F (ProgramCommandLineTest, TerminationSignalsCloseItAsTheCloseButtonDoes)
{
    const auto take = writeTake ("take.wav");
    for (const int signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (strsignal (signal));
        ProgramSession session (scratch.getChildFile (juce::String (signal)), 1600, 1200);
        ASSERT_TRUE (session.waitForWindow());
        session.importFile (take);
        ASSERT_TRUE (VirtualDisplay::waitUntil ([&] { return session.isTabUnlocked (2); }));
        // The session's temporary folder is its own: the program's private folder is all it holds.
        ASSERT_EQ (entriesOf (session.temporary).size(), 1u);

        session.program->sendSignal (signal);
        EXPECT_EQ (session.program->waitForExit (std::chrono::seconds (30)), 0);
        EXPECT_EQ (entriesOf (session.temporary), std::vector<std::string>{}) << "the private temporary folder is gone";
    }
}
} // namespace
} // namespace kolu::test::program_command_line_test
