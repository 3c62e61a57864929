#pragma once

#include <juce_core/juce_core.h>

namespace kolu
{

/** A folder of this program instance alone, made inside the system's temporary folder with mode 0700 under a
    unique name, so that several instances can run side by side and nobody else can read what they write.
    Destroying it deletes that folder and everything in it, and nothing else: the temporary folder itself is
    shared with every other program. */
class PrivateTemporaryFolder
{
public:
    /** The start of every such folder's name; six characters of mkdtemp's choosing follow. */
    static constexpr const char* namePrefix = "KoluLoudnessNormaliser-";

    /** Creates the folder inside `parent` (default: the system's temporary folder, $TMPDIR or /tmp).
        std::runtime_error when it cannot be made. [message thread] */
    explicit PrivateTemporaryFolder (
        const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory));

    /** Deletes the folder and its content; a symbolic link found in its place is removed, never followed.
        [message thread] */
    ~PrivateTemporaryFolder();

    PrivateTemporaryFolder (const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator= (const PrivateTemporaryFolder&) = delete;

    /** The folder. [any thread] */
    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
};

} // namespace kolu
