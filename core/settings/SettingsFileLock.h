#pragma once

#include <juce_core/juce_core.h>

namespace kolu
{

/** The lock that keeps every reader and writer of the settings file apart: an open-file-description lock
    (F_OFD_SETLK) on a lock file beside the settings file. Unlike a POSIX record lock, which belongs to the whole
    process, it belongs to the descriptor: two copies of the store in one process (an LV2 and a VST3 bundle in one
    host) exclude each other as two programs do, and closing one copy's descriptor never lets go of another's lock.
    It also conflicts with the record locks older builds of our programs take on the same file.

    The descriptor is opened for each hold and closed when it ends, close-on-exec, so a program started meanwhile
    never keeps the lock. A lock file that cannot be opened (a folder that cannot be written) or a file system that
    cannot lock locks nothing: the hold goes ahead, as the settings file there cannot be replaced either.

    One object is held by one thread at a time; the store's own mutex sees to that. */
class SettingsFileLock
{
public:
    /** A lock over the given lock file, created when first taken. [not the audio thread] */
    explicit SettingsFileLock (juce::File lockFileToUse);
    ~SettingsFileLock();

    /** Takes the lock, trying again every few milliseconds until the wait is over; false when another descriptor
        still holds it then. [not the audio thread] */
    bool enter (int waitMs);

    /** Lets the lock go; nothing when it is not held. [not the audio thread] */
    void exit();

    bool isHeld() const noexcept { return held; }

    const juce::File& getLockFile() const noexcept { return lockFile; }

private:
    enum class Attempt
    {
        taken,
        heldElsewhere,
        cannotLock
    };
    Attempt tryToTake();

    juce::File lockFile;
    int descriptor = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

} // namespace kolu
