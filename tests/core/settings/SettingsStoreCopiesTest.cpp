// Two copies of the store's code in one process, as the LV2 and the VST3 bundle of the analyser are in one host:
// each has its own in-process registry, so only the file's lock keeps them apart.
#include "SettingsStoreFixture.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace settings_store_copies_test
{

using namespace kolu;

namespace
{
using ChangeEntry = int (*) (const char*, const char*, int, void (*) (void*), void*);
constexpr int done = 0, fileHeld = 1;

/** One copy of the module, loaded from a file of its own so that the loader does not share it. */
class StoreCopy
{
public:
    StoreCopy (const juce::File& folder, const char* name)
    {
        const auto copy = folder.getChildFile (name);
        EXPECT_TRUE (juce::File (KOLU_SETTINGS_STORE_COPY).copyFileTo (copy));
        handle = dlopen (copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (handle, nullptr) << dlerror();
        if (handle != nullptr)
            change = reinterpret_cast<ChangeEntry> (dlsym (handle, "koluStoreCopyChange"));
        EXPECT_NE (change, nullptr);
    }
    ~StoreCopy()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    ChangeEntry change = nullptr;

private:
    void* handle = nullptr;
};

/** The store's worker program in "change" mode with a short wait: its exit code (0 saved, 3 held). */
int changeFromAnotherProgram()
{
    juce::ChildProcess program;
    if (!program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "change", "50" }))
        return -1;
    program.readAllProcessOutput();
    return static_cast<int> (exitCodeAtEnd (program));
}

struct WhileHeld
{
    StoreCopy& other;
    int otherCopyFirst = -1, otherCopyAgain = -1, otherProgram = -1;
};

class SettingsStoreCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userFile.deleteFile();
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("store-copies", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }
    void TearDown() override
    {
        userFile.deleteFile();
        folder.deleteRecursively();
    }

    const juce::File userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    juce::File folder;
};

TEST_F (SettingsStoreCopies, ExcludeEachOtherAndNeitherLetsGoOfTheOthersLock)
{
    StoreCopy vst3 (folder, "vst3-copy.so"), lv2 (folder, "lv2-copy.so");
    ASSERT_NE (vst3.change, nullptr);
    ASSERT_NE (lv2.change, nullptr);

    WhileHeld seen{ lv2 };
    const auto holding = vst3.change (
        "Holder", "vst3", 1000,
        [] (void* context)
        {
            auto& state = *static_cast<WhileHeld*> (context);
            // The other copy finds the file held, twice: its first try, which opened and closed a descriptor
            // of the lock file, let nothing go; nor can another program now write between this copy's read
            // and save.
            state.otherCopyFirst = state.other.change ("Other", "lv2", 50, nullptr, nullptr);
            state.otherCopyAgain = state.other.change ("Other", "lv2", 50, nullptr, nullptr);
            state.otherProgram = changeFromAnotherProgram();
        },
        &seen);

    EXPECT_EQ (holding, done);
    EXPECT_EQ (seen.otherCopyFirst, fileHeld);
    EXPECT_EQ (seen.otherCopyAgain, fileHeld);
    EXPECT_EQ (seen.otherProgram, 3) << "another program wrote while a copy held the file";

    // Once it is let go, the other copy and the other program save, and nothing is lost.
    EXPECT_EQ (lv2.change ("Other", "lv2", 1000, nullptr, nullptr), done);
    EXPECT_EQ (changeFromAnotherProgram(), 0);
    LoudnessAnalyserPluginSettings later (userFile);
    EXPECT_EQ (later.ReadSetting ("Holder"), "vst3");
    EXPECT_EQ (later.ReadSetting ("Other"), "lv2");
    EXPECT_EQ (later.ReadSetting ("ChangedBy"), "worker");
}
} // namespace

} // namespace settings_store_copies_test
