/*
 * Checks that PrivateTemporaryFolder creates a fresh folder with mode 0700 under a given parent,
 * or under TMPDIR by default. Destroying it must remove that folder and its contents while leaving
 * the parent's other entries alone, and a missing parent must make construction throw. The tests
 * compare sorted listings of folder contents and set TMPDIR only for the length of one scope.
 */
#include "PrivateTemporaryFolder.h"

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace private_temporary_folder_test
{
using namespace kolu;

using kolu::test::TestFolder;

namespace
{
// Lists only the folder's direct entries, files and folders alike, and sorts them case-sensitively
// so two listings compare equal whatever order the iterator gave.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

/** Sets an environment variable for one scope. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const juce::String& value) : name (nameToSet)
    {
        // A variable that was unset leaves previous empty, so the destructor unsets it again
        // instead of restoring a value.
        if (const char* old = std::getenv (name))
            previous = old;
        // The final 1 overwrites any value already set.
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (PrivateTemporaryFolder, IsAFolderOfItsOwnThatOnlyTheUserMayEnter)
{
    TestFolder parent;
    PrivateTemporaryFolder first (parent.get());
    PrivateTemporaryFolder second (parent.get());

    EXPECT_TRUE (first.getFolder().isDirectory());
    EXPECT_EQ (first.getFolder().getParentDirectory(), parent.get());
    EXPECT_NE (first.getFolder(), second.getFolder()) << "instances side by side share nothing";

    struct stat info
    {
    };
    ASSERT_EQ (stat (first.getFolder().getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 0777 drops the file-type bits, so only permissions are compared: everything for
    // the owner, nothing for group or others.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST (PrivateTemporaryFolder, ClosingDeletesOnlyItsOwnFolder)
{
    TestFolder parent;
    (parent / "someone else's file.wav").replaceWithText ("keep me");
    (parent / "someone else's folder").createDirectory();
    (parent / "someone else's folder").getChildFile ("inside.txt").replaceWithText ("keep me too");
    // Taken before the private folder exists, so the later comparison shows it left nothing behind
    // and removed nothing else.
    const auto before = namesIn (parent.get());

    juce::File privateFolder;
    {
        // The inner scope ends the instance, and that is when the folder and its nested contents
        // must disappear.
        PrivateTemporaryFolder folder (parent.get());
        privateFolder = folder.getFolder();
        privateFolder.getChildFile ("normalised.wav").replaceWithText ("output");
        privateFolder.getChildFile ("sub").createDirectory();
        privateFolder.getChildFile ("sub").getChildFile ("deeper.txt").replaceWithText ("x");
    }

    EXPECT_FALSE (privateFolder.exists());
    EXPECT_EQ (namesIn (parent.get()), before);
    EXPECT_EQ ((parent / "someone else's folder").getChildFile ("inside.txt").loadFileAsString(), "keep me too");
}

TEST (PrivateTemporaryFolder, ByDefaultLivesInTheSystemTemporaryFolder)
{
    TestFolder systemTemporary;
    // Points the default constructor at a folder the test can inspect.
    ScopedEnvironment tmpdir ("TMPDIR", systemTemporary.get().getFullPathName());

    juce::File privateFolder;
    {
        PrivateTemporaryFolder folder;
        privateFolder = folder.getFolder();
        EXPECT_EQ (privateFolder.getParentDirectory(), systemTemporary.get());
    }
    EXPECT_TRUE (systemTemporary.get().isDirectory()) << "the temporary folder itself stays";
    EXPECT_TRUE (namesIn (systemTemporary.get()).isEmpty());
}

TEST (PrivateTemporaryFolder, RefusesAParentThatCannotHoldIt)
{
    TestFolder parent;
    // The parent does not exist; construction must throw instead of creating it.
    EXPECT_THROW (PrivateTemporaryFolder (parent / "missing"), std::runtime_error);
}
} // namespace private_temporary_folder_test
