#include "settings/SettingsFileLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kolu
{

namespace
{
struct flock wholeFile (short type)
{
    struct flock region
    {
    };
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0; // to the end, however long the file grows
    region.l_pid = 0; // required by open-file-description locks
    return region;
}

void closeDescriptor (int descriptor)
{
    // Closing the last descriptor of the description lets the lock go. Linux frees the descriptor even when
    // close is interrupted, so it is never tried again: the number may already belong to another thread's file.
    ::close (descriptor);
}
} // namespace

SettingsFileLock::SettingsFileLock (juce::File lockFileToUse) : lockFile (std::move (lockFileToUse)) {}

SettingsFileLock::~SettingsFileLock() { exit(); }

SettingsFileLock::Attempt SettingsFileLock::tryToTake()
{
    if (descriptor < 0)
    {
        lockFile.getParentDirectory().createDirectory();
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return Attempt::cannotLock;
    }

    auto region = wholeFile (F_WRLCK);
    for (;;)
    {
        if (::fcntl (descriptor, F_OFD_SETLK, &region) == 0)
            return Attempt::taken;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return Attempt::heldElsewhere;
        return Attempt::cannotLock;
    }
}

bool SettingsFileLock::enter (int waitMs)
{
    jassert (!held);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, waitMs));
    for (;;)
    {
        switch (tryToTake())
        {
            case Attempt::taken:
            case Attempt::cannotLock: // nothing to exclude others with: the hold goes ahead all the same
                held = true;
                return true;
            case Attempt::heldElsewhere:
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            closeDescriptor (descriptor);
            descriptor = -1;
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void SettingsFileLock::exit()
{
    if (!held)
        return;
    held = false;
    if (descriptor >= 0)
        closeDescriptor (descriptor);
    descriptor = -1;
}

} // namespace kolu
