#include "LeftoverFolders.h"

#include "PrivateTemporaryFolder.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolu::cli
{

namespace fs = std::filesystem;

namespace
{
constexpr const char* lockFileName = ".kolu-run.lock";

bool hasRunFolderName (const std::string& name)
{
    const std::string prefix = PrivateTemporaryFolder::namePrefix;
    if (name.size() != prefix.size() + 6 || name.compare (0, prefix.size(), prefix) != 0)
        return false;
    for (auto i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum (static_cast<unsigned char> (name[i])))
            return false;
    return true;
}

bool isOwnPlainEntry (const fs::path& path, bool folder)
{
    struct stat status
    {
    };
    if (::lstat (path.c_str(), &status) != 0 || status.st_uid != ::geteuid())
        return false;
    return folder ? S_ISDIR (status.st_mode) : S_ISREG (status.st_mode);
}

// Only what an unfinished run writes there: the lock and the outputs it had not moved into place.
bool holdsOnlyPlainFiles (const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry (folder, error), end; !error && entry != end; entry.increment (error))
        if (!isOwnPlainEntry (entry->path(), false))
            return false;
    return !error;
}

/** The lock of a folder whose run has ended, held by the caller from now on; -1 when a run holds it still or
    the folder has no lock to take. */
int takeAbandonedLock (const fs::path& folder)
{
    const int fd = ::open ((folder / lockFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

RunLock::RunLock (const fs::path& runFolder)
{
    const auto path = runFolder / lockFileName;
    fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock (fd, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error ("Cannot lock " + path.string() + ": " + std::strerror (errno));
}

RunLock::~RunLock()
{
    if (fd >= 0)
        ::close (fd);
}

LeftoverFolders clearLeftoverFolders (const fs::path& outputFolder)
{
    LeftoverFolders found;
    std::error_code error;
    for (fs::directory_iterator entry (outputFolder, error), end; !error && entry != end; entry.increment (error))
    {
        const auto& folder = entry->path();
        if (!hasRunFolderName (folder.filename().native()))
            continue;
        if (!isOwnPlainEntry (folder, true))
            continue; // another user's run, or not a folder kolu made
        const int lock = takeAbandonedLock (folder);
        if (lock < 0)
        {
            // A folder with a live lock is another run's at work; one without a lock kolu cannot judge.
            std::error_code missing;
            if (!fs::exists (folder / lockFileName, missing))
                found.unclear.push_back (folder);
            continue;
        }
        std::error_code removal;
        if (holdsOnlyPlainFiles (folder) && fs::remove_all (folder, removal) != static_cast<std::uintmax_t> (-1) &&
            !removal)
            found.removed.push_back (folder);
        else
            found.unclear.push_back (folder);
        ::close (lock);
    }
    return found;
}

} // namespace kolu::cli
