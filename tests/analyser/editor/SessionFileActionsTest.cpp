/*
 * Tests saving, loading and CSV export of metering sessions through real files in scratch folders.
 * MeteredProcessor builds a free-running processor and, unless told otherwise, feeds it four
 * seconds of sine so its meter holds data. errorOf and failureNoticeOf turn what a call throws
 * into text, so each case compares one string. The checks cover that a failed save or load leaves
 * the old file, the old meter and the sync setting as they were.
 */
#include "editor/SessionFileActions.h"

#include "../processor/ProcessorTestHelpers.h"
#include "../session/FileTestSupport.h"
#include "support/ErrorText.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace session_file_actions_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
/** A freely metering processor with n inputs that has metered a few seconds (none when prepared is false). */
struct MeteredProcessor
{
    // Prepared, the processor runs 4 × 48000 = 192000 samples of a 997 Hz sine at 0.3 in 375
    // blocks of 512 on every input. drainNow then brings the meter up to date before anything
    // reads it.
    explicit MeteredProcessor (int inputs = 2, bool prepared = true)
    {
        setInputCount (processor, inputs);
        processor.IsSynchronisedToHost = false;
        processor.meteringActive = true;
        if (!prepared)
            return;
        processor.prepareToPlay (48000.0, 512);
        const auto signal = makeSine (48000.0, 997.0, 0.3, 4 * 48000);
        runBlocks (processor, std::vector<std::vector<float>> (static_cast<size_t> (inputs), signal), 512);
        processor.getMeter()->drainNow();
    }

    KoluLoudnessSuiteAudioProcessor processor;
};
} // namespace

TEST (SessionFileActions, ASavedSessionLoadsIntoAnotherInstance)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("take.kolusession");
    // The target already holds about 660000 characters. A save that only overwrote its start would
    // leave a tail that the load below would trip on.
    target.replaceWithText (juce::String::repeatedString ("an older and much longer session ", 20000));
    MeteredProcessor source;

    saveSessionToFile (source.processor, target);

    // No temporary or backup file is left beside the session.
    EXPECT_EQ (scratch.names(), juce::StringArray ("take.kolusession"));
    MeteredProcessor other;
    juce::FileInputStream in (target);
    // errorOf gives "no error" when the call returns without throwing.
    ASSERT_EQ (errorOf ([&] { other.processor.LoadSession (&in); }), "no error");
    // The loaded meter must match the saved one in both its maximum position and how far its
    // momentary history reaches.
    EXPECT_EQ (other.processor.getMeter()->maxPosition.load(), source.processor.getMeter()->maxPosition.load());
    EXPECT_EQ (other.processor.getMeter()->momentaryHistory.getLastIndex(),
               source.processor.getMeter()->momentaryHistory.getLastIndex());
}

TEST (SessionFileActions, AFailedSaveLeavesTheOldSessionByteIdentical)
{
    struct Case
    {
        const char* label;
        bool prepared;
        // The opener replaces how the replacement stream is opened. It stays empty for the first
        // case, fails partway in the second, and gives no stream at all in the third.
        ReplacementStreamOpener opener;
        std::string error;
    };
    const Case cases[] = {
        { "no session yet", false, {}, "No metering session to save" },
        { "a full disk after 2000 bytes", true,
          [] (const juce::File& f) { return std::make_unique<FaultyFileStream> (f, 2000, StreamFault::refuses); },
          "could not write file take.kolusession: not every byte was written" },
        { "a folder without write permission", true, [] (const juce::File&) { return nullptr; },
          "could not open file take.kolusession" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ScratchFolder scratch;
        const auto target = scratch.folder.getChildFile ("take.kolusession");
        // Short known text lets the check below compare the file exactly after each failed save.
        target.replaceWithText ("the session saved before");
        MeteredProcessor source (2, c.prepared);

        EXPECT_EQ (errorOf ([&] { saveSessionToFile (source.processor, target, c.opener); }), c.error);
        EXPECT_EQ (target.loadFileAsString(), "the session saved before");
        // A failed save must leave neither the new bytes nor any temporary file behind.
        EXPECT_EQ (scratch.names(), juce::StringArray ("take.kolusession"));
    }
}

TEST (SessionFileActions, FailuresBecomeTheTextOfANotice)
{
    // No throw gives an empty notice; a standard exception gives its what() text; anything else
    // gives the fixed fallback text.
    EXPECT_EQ (failureNoticeOf ([] {}), "");
    EXPECT_EQ (failureNoticeOf ([] { throw std::runtime_error ("Preset doesn't exists!"); }), "Preset doesn't exists!");
    EXPECT_EQ (failureNoticeOf ([] { throw std::bad_function_call(); }), "bad_function_call");
    EXPECT_EQ (failureNoticeOf ([] { throw 42; }), "Unkown issue");
}

TEST (SessionFileActions, ALoadStopsMeteringAndPutsTheSyncSettingBackWhateverHappens)
{
    ScratchFolder scratch;
    MeteredProcessor source;
    const auto saved = scratch.folder.getChildFile ("take.kolusession");
    saveSessionToFile (source.processor, saved);
    const auto damaged = scratch.folder.getChildFile ("damaged.kolusession");
    damaged.replaceWithText ("not a session");
    // A six-input processor writes a session whose channel count differs from the two-input
    // targets below.
    MeteredProcessor sixInputs (6);
    const auto sixChannelSession = scratch.folder.getChildFile ("six.kolusession");
    saveSessionToFile (sixInputs.processor, sixChannelSession);

    struct Case
    {
        const char* label;
        juce::File file;
        bool synchronised;
        std::string error;
    };
    const Case cases[] = {
        { "a session, synchronised", saved, true, "no error" },
        { "a session, free running", saved, false, "no error" },
        { "a damaged file", damaged, true, "File is not in the expected format" },
        { "a session of six channels", sixChannelSession, true,
          "Session has been saved with 6 channels but plugin is loaded with 2 channels" },
        { "no file", scratch.folder.getChildFile ("gone.kolusession"), true, "could not open file gone.kolusession" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MeteredProcessor target;
        // Sync and metering are set on before loading, so each case can see whether the load puts
        // them back or leaves them changed.
        target.processor.IsSynchronisedToHost = c.synchronised;
        target.processor.meteringActive = true;
        const auto meterBefore = target.processor.getMeter();

        EXPECT_EQ (errorOf ([&] { loadSessionFromFile (target.processor, c.file); }), c.error);

        // The sync setting comes back to what it was, whether the load succeeded or threw.
        EXPECT_EQ (target.processor.IsSynchronisedToHost.load(), c.synchronised);
        EXPECT_FALSE (target.processor.meteringActive.load()) << "metering stays stopped";
        if (c.error == "no error")
            EXPECT_EQ (target.processor.getMeter()->maxPosition.load(),
                       source.processor.getMeter()->maxPosition.load());
        else
            EXPECT_EQ (target.processor.getMeter(), meterBefore) << "a failed load keeps the meter";
    }
}

TEST (SessionFileActions, AnExportReadsTheProcessorsMeterOrSaysThereIsNone)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("loudness.csv");

    MeteredProcessor unprepared (2, false);
    // An unprepared processor has metered nothing, so the export throws before creating the file.
    EXPECT_EQ (errorOf ([&] { exportCsvToFile (unprepared.processor, target); }), "No data available to export");
    EXPECT_FALSE (target.exists()) << "nothing is written";

    MeteredProcessor metered;
    exportCsvToFile (metered.processor, target);
    juce::StringArray lines;
    lines.addTokens (target.loadFileAsString(), "\n", "");
    lines.removeEmptyStrings();
    // Four seconds give rows stamped 0, 1000, 2000 and 3000, so the first row starts with 0 and
    // the fourth with 3000.
    ASSERT_EQ (lines.size(), 1 + 4) << "the header and a row for each of the four seconds metered";
    EXPECT_TRUE (lines[0].startsWith ("TimeStamp, MaxTruePeak"));
    EXPECT_TRUE (lines[1].startsWith ("0, "));
    EXPECT_TRUE (lines[4].startsWith ("3000, "));
    for (const auto& line : lines)
    {
        // Splitting on "\n" leaves the "\r", so every line, header included, ends with CR LF and
        // has eight comma-separated fields.
        EXPECT_TRUE (line.endsWith ("\r")) << line;
        EXPECT_EQ (juce::StringArray::fromTokens (line, ",", "").size(), 8) << line;
    }
}
} // namespace session_file_actions_test
