/*
 * Tests saving a metering session to disk with saveMeteringSessionFile and replaceFileContent. The
 * content is written to a hidden sibling in the target's folder, checked there, and only then
 * takes the target's place. One metered programme and its saved stream are built once and shared
 * by every test. SessionFolder gives each test a target that already holds a longer old file, so a
 * leftover tail or a partial overwrite would show in the bytes. Failures are injected through an
 * opener returning a FaultyFileStream or null, or through a damaging writer. Each failure must
 * leave the old bytes and the folder listing unchanged and report a specific message.
 */
#include "FileTestSupport.h"
#include "SessionTestSupport.h"

#include "session/FileReplacement.h"
#include "session/MeteringSessionFile.h"
#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionWriter.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

namespace metering_session_file_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
/** One metered programme for every test here: metering it is the slow part. */
LoudnessMeter& programme()
{
    // Static, so the 6 s programme at 48 kHz is metered once per test process, on first use, and
    // every test reads the same meter.
    static const auto meter = meterProgramme (48000.0f, 6.0);
    return *meter;
}

// The reference bytes for a 2-input save of the shared programme, made once; a successful save
// must equal them exactly.
const juce::MemoryBlock& programmeStream()
{
    static const auto stream = saveSession (programme(), 2);
    return stream;
}

// Has the writer shape saveMeteringSessionFile takes, writing the shared programme for 2 inputs.
void writeProgramme (juce::OutputStream& out) { writeMeteringSession (out, programme(), 2); }

// The returned opener puts a FaultyFileStream over whatever sibling the save asks for, so its
// writes fail after limit bytes in the chosen way.
ReplacementStreamOpener faulty (juce::int64 limit, StreamFault fault)
{
    return [=] (const juce::File& sibling) { return std::make_unique<FaultyFileStream> (sibling, limit, fault); };
}

/** A folder holding an older, longer session file that every failure must leave as it is. */
struct SessionFolder
{
    // Makes the old file the good stream plus 41 more bytes, so it is longer than the new save. An
    // overwrite in place without truncation would leave those bytes behind.
    SessionFolder()
    {
        juce::MemoryBlock old (programmeStream());
        // 41 is the exact length of the text, so only its characters are appended and not a
        // terminating null.
        old.append ("an older session, longer than the new one", 41);
        target.replaceWithData (old.getData(), old.getSize());
    }

    // Declared before target on purpose: members initialise in declaration order, so the folder
    // exists when target's initialiser reads it.
    ScratchFolder scratch;
    juce::File target = scratch.folder.getChildFile ("take.kolusession");
};
} // namespace

TEST (MeteringSessionFile, SavingReplacesTheFileWithExactlyTheSessionAndItLoads)
{
    SessionFolder folder;

    // The target already exists here, so this exercises replacing a file rather than creating one.
    saveMeteringSessionFile (folder.target, 2, writeProgramme);

    EXPECT_EQ (bytesOf (folder.target), programmeStream()) << "no tail of the longer old file is left";
    // names() includes hidden files, so a leftover sibling would show up in this list.
    EXPECT_EQ (folder.scratch.names(), juce::StringArray ("take.kolusession")) << "the sibling is gone";
    juce::FileInputStream in (folder.target);
    // The read-back uses 2 channels, matching the 2 inputs the stream was saved with.
    EXPECT_NO_THROW (readMeteringSession (in, 2));
}

TEST (MeteringSessionFile, SavingIntoAFolderWithoutTheFileCreatesIt)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("new.kolusession");

    // There is no file at the target yet, so the save must create it.
    saveMeteringSessionFile (target, 2, writeProgramme);

    EXPECT_EQ (bytesOf (target), programmeStream());
}

TEST (MeteringSessionFile, AFailedSaveLeavesTheOldFileByteIdenticalAndSaysWhy)
{
    // The length of a good save; the drops-bytes case expects it in its message.
    const auto size = static_cast<juce::int64> (programmeStream().getSize());
    struct Case
    {
        const char* label;
        ReplacementStreamOpener opener;
        std::function<void (juce::OutputStream&)> writer;
        std::string expected;
    };
    // With a limit of size - 1, every byte but the last fits, so the failure falls inside the
    // final write rather than at a write boundary. The last three cases pass an empty opener, and
    // their failures come from the writer or from reading back what it wrote.
    const Case cases[] = {
        { "a full disk refuses a write after 1000 bytes", faulty (1000, StreamFault::refuses), writeProgramme,
          "could not write file take.kolusession: not every byte was written" },
        { "the disk fills within the last write", faulty (size - 1, StreamFault::refuses), writeProgramme,
          "could not write file take.kolusession: not every byte was written" },
        { "writes claim success but bytes are lost after 4096", faulty (4096, StreamFault::dropsBytes), writeProgramme,
          "could not write file take.kolusession: the file holds 4096 of " + std::to_string (size) + " bytes" },
        { "a read-only folder: the sibling cannot be created", [] (const juce::File&) { return nullptr; },
          writeProgramme, "could not open file take.kolusession" },
        { "no session to save yet",
          {},
          [] (juce::OutputStream&) { throw std::runtime_error ("No metering session to save"); },
          "No metering session to save" },
        { "the written bytes are damaged",
          {},
          [] (juce::OutputStream& out)
          {
              // Byte 0 lies in the magic number, so the flipped bits make the read-back report the
              // format error even though every byte was written.
              juce::MemoryBlock damaged (programmeStream());
              damaged[0] = static_cast<char> (damaged[0] ^ 0x55);
              out.write (damaged.getData(), damaged.getSize());
          },
          "could not write file take.kolusession: the saved session does not read back (File is not in the "
          "expected format)" },
        { "the written session is followed by other bytes",
          {},
          [] (juce::OutputStream& out)
          {
              // A complete session followed by 4 extra bytes: the read-back must reject data past
              // the session's end.
              writeProgramme (out);
              out.writeInt (0);
          },
          "could not write file take.kolusession: the saved session does not read back (bytes after its end)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh folder for each case, so one case's leftovers cannot affect the next.
        SessionFolder folder;
        const auto before = bytesOf (folder.target);

        EXPECT_EQ (errorOf ([&] { saveMeteringSessionFile (folder.target, 2, c.writer, c.opener); }), c.expected);

        // On every kind of failure the old file must be unchanged.
        EXPECT_EQ (bytesOf (folder.target), before);
        EXPECT_EQ (folder.scratch.names(), juce::StringArray ("take.kolusession")) << "the sibling is removed";
    }
}

TEST (MeteringSessionFile, ASessionForOtherInputsDoesNotReadBackAndIsNotSaved)
{
    SessionFolder folder;
    const auto before = bytesOf (folder.target);

    // The stream holds 2 inputs but the save checks it against 6, so the read-back fails with the
    // channel mismatch and the target keeps its old bytes.
    const auto error = errorOf ([&] { saveMeteringSessionFile (folder.target, 6, writeProgramme); });

    EXPECT_EQ (error, "could not write file take.kolusession: the saved session does not read back (Session has "
                      "been saved with 2 channels but plugin is loaded with 6 channels)");
    EXPECT_EQ (bytesOf (folder.target), before);
}

TEST (FileReplacement, ATargetThatIsAFolderOrInAMissingFolderIsReportedAndLeftAlone)
{
    ScratchFolder scratch;
    const auto folderTarget = scratch.folder.getChildFile ("export.csv");
    // The target path is a folder with a file inside; replacing it must fail and leave the
    // folder's content alone.
    ASSERT_TRUE (folderTarget.createDirectory());
    folderTarget.getChildFile ("inside").replaceWithText ("kept");
    const auto write = [] (juce::OutputStream& out) { out.writeText ("content", false, false, nullptr); };

    // Only the prefix of the message is fixed; rfind from position 0 returns 0 exactly when the
    // message starts with it.
    EXPECT_EQ (
        errorOf ([&] { replaceFileContent (folderTarget, write); }).rfind ("could not replace file export.csv: ", 0),
        0u);
    EXPECT_EQ (folderTarget.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (scratch.names(), juce::StringArray ("export.csv"));

    // The parent folder does not exist: opening fails, and the save must not create that folder.
    const auto missing = scratch.folder.getChildFile ("gone").getChildFile ("export.csv");
    EXPECT_EQ (errorOf ([&] { replaceFileContent (missing, write); }), "could not open file export.csv");
    EXPECT_FALSE (missing.getParentDirectory().exists());
}

TEST (FileReplacement, TheCheckSeesTheWrittenSiblingBeforeTheTargetChanges)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("rows.csv");
    target.replaceWithText ("old");

    juce::String seen, targetMeanwhile;
    // The third argument is a check run on the written sibling. It records the sibling's content
    // and the target's content at that moment, before the target is replaced.
    replaceFileContent (
        target, [] (juce::OutputStream& out) { out.writeText ("new", false, false, nullptr); },
        [&] (const juce::File& written)
        {
            seen = written.loadFileAsString();
            targetMeanwhile = target.loadFileAsString();
            EXPECT_EQ (written.getParentDirectory(), target.getParentDirectory());
            EXPECT_TRUE (written.isHidden());
        });

    EXPECT_EQ (seen, "new");
    EXPECT_EQ (targetMeanwhile, "old");
    EXPECT_EQ (target.loadFileAsString(), "new");
}
} // namespace metering_session_file_test
