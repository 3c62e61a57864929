#include "settings/SettingsFileLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace settings_file_lock_test
{

using namespace kolu;

namespace
{
class SettingsFileLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("lock-test", {}, false);
        lockFile = folder.getChildFile (".test.settings.lock");
    }
    void TearDown() override { folder.deleteRecursively(); }

    /** Whether a classic record lock, the kind earlier builds take, can be taken on the file by another process:
        a child tries and exits with 0 when it got it. */
    bool anotherProcessCanTakeARecordLock() const
    {
        const auto path = lockFile.getFullPathName().toStdString();
        const pid_t child = fork();
        if (child == 0)
        {
            const int descriptor = ::open (path.c_str(), O_RDWR);
            struct flock region
            {
            };
            region.l_type = F_WRLCK;
            region.l_whence = SEEK_SET;
            _exit (descriptor >= 0 && ::fcntl (descriptor, F_SETLK, &region) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid (child, &status, 0);
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    juce::File folder, lockFile;
};

// Two plug-in bundles in one host each open the lock file with a descriptor of their own.
TEST_F (SettingsFileLockTest, TwoDescriptorsInOneProcessExcludeEachOther)
{
    SettingsFileLock first (lockFile), second (lockFile);
    ASSERT_TRUE (first.enter (0));
    EXPECT_TRUE (lockFile.existsAsFile()) << "the folder and the lock file are made when first taken";
    EXPECT_FALSE (second.enter (20));
    EXPECT_FALSE (second.isHeld());

    first.exit();
    EXPECT_TRUE (second.enter (0));
    SettingsFileLock third (lockFile);
    EXPECT_FALSE (third.enter (0));
}

// A record lock belongs to the process: any close of any descriptor of the file in the process ends it.
TEST_F (SettingsFileLockTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock)
{
    SettingsFileLock held (lockFile), other (lockFile);
    ASSERT_TRUE (held.enter (0));

    // Another copy of the code tries and gives up (its descriptor is closed), another part of the process opens
    // and closes the file.
    EXPECT_FALSE (other.enter (0));
    const int descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (descriptor, 0);
    ::close (descriptor);

    EXPECT_FALSE (other.enter (0));
    EXPECT_FALSE (anotherProcessCanTakeARecordLock());
}

TEST_F (SettingsFileLockTest, ExcludesTheRecordLocksOfEarlierBuildsInOtherProcesses)
{
    SettingsFileLock lock (lockFile);
    ASSERT_TRUE (lock.enter (0));
    EXPECT_FALSE (anotherProcessCanTakeARecordLock());
    lock.exit();
    EXPECT_TRUE (anotherProcessCanTakeARecordLock());
}

// A program started while the lock is held (the file browser a window opens) must not keep it after it is let go.
TEST_F (SettingsFileLockTest, AProgramStartedMeanwhileDoesNotInheritTheLock)
{
    SettingsFileLock lock (lockFile), later (lockFile);
    ASSERT_TRUE (lock.enter (0));
    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray{ "sleep", "30" }, 0));
    lock.exit();
    // Until the program has started, its copy of the process still refers to the descriptor; after that, nothing
    // of the lock may stay with it for its 30 s.
    EXPECT_TRUE (later.enter (10000));
    later.exit();
    program.kill();
}

TEST_F (SettingsFileLockTest, LettingGoTwiceOrWithoutHoldingIsHarmless)
{
    SettingsFileLock lock (lockFile);
    lock.exit();
    ASSERT_TRUE (lock.enter (0));
    lock.exit();
    lock.exit();
    EXPECT_FALSE (lock.isHeld());
    EXPECT_TRUE (SettingsFileLock (lockFile).enter (0));
}
} // namespace

} // namespace settings_file_lock_test
