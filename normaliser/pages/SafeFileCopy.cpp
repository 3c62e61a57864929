/*
 * Replaces a destination file with a copy of a source through a temporary file in the
 * destination's folder, so a reader sees either the old file or the whole new one. copy first
 * checks that the two are not one file and picks the mode the result will have. It then streams
 * the data across, sets the mode, flushes and closes the temporary, renames it over the
 * destination and flushes the folder. Writes and the rename go through the given System, and every
 * failure after the temporary exists removes it.
 */
#include "SafeFileCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace kolu
{
namespace
{
juce::String systemReason (int error) { return juce::String (std::strerror (error)); }

/** The process's file-creation mask, read from the kernel's status of the process. Setting the mask to learn it
    would give files that other threads create meanwhile the wrong mode. */
mode_t currentUmask()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const std::string key = "Umask:";
    while (std::getline (status, line))
        if (line.compare (0, key.size(), key) == 0)
        {
            try
            {
                // The value after the key is octal: "0022" gives 022, so new files get mode 0666 &
                // ~022 = 0644.
                return static_cast<mode_t> (std::stoul (line.substr (key.size()), nullptr, 8) & 0777);
            }
            catch (const std::exception&)
            {
                break;
            }
        }
    return 077; // not known: the new file is kept to its owner
}

mode_t modeForNewFile() { return static_cast<mode_t> (0666 & ~currentUmask()); }

/** Closes the descriptor when it goes. */
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

SafeFileCopy::System SafeFileCopy::ordinarySystem()
{
    return { [] (int fd, const void* data, std::size_t size) { return ::write (fd, data, size); },
             [] (const char* from, const char* to) { return ::rename (from, to); } };
}

SafeFileCopy::Result SafeFileCopy::copy (const juce::File& source, const juce::File& destination, const System& system)
{
    const auto sourcePath = source.getFullPathName().toStdString();
    const auto destinationPath = destination.getFullPathName().toStdString();

    struct stat sourceInfo
    {
    };
    if (::stat (sourcePath.c_str(), &sourceInfo) != 0)
        return { false, false, systemReason (errno) };

    struct stat destinationInfo
    {
    };
    const bool destinationExists = ::stat (destinationPath.c_str(), &destinationInfo) == 0;
    // Same device and inode means one file reached by two paths, such as a hard link, so there is
    // nothing to copy.
    if (destinationExists && destinationInfo.st_dev == sourceInfo.st_dev && destinationInfo.st_ino == sourceInfo.st_ino)
        return { true, true, {} };

    // An existing regular destination keeps its permission, set-id and sticky bits. Anything else
    // gets 0666 less the umask.
    const mode_t mode = destinationExists && S_ISREG (destinationInfo.st_mode)
                            ? static_cast<mode_t> (destinationInfo.st_mode & 07777)
                            : modeForNewFile();

    Descriptor input;
    input.fd = ::open (sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0)
        return { false, false, systemReason (errno) };

    // A hidden sibling with a unique name, created exclusively, so the rename stays within one file system.
    auto pattern = destination.getParentDirectory()
                       .getChildFile ("." + destination.getFileName() + ".XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkostemp rewrites the six X's in place, so the path must be a writable, NUL-terminated
    // buffer.
    std::vector<char> temporaryPath (pattern.begin(), pattern.end());
    temporaryPath.push_back ('\0');

    Descriptor output;
    output.fd = ::mkostemp (temporaryPath.data(), O_CLOEXEC);
    if (output.fd < 0)
        return { false, false, systemReason (errno) };

    // Removes the temporary by name; the Descriptor still closes it on return.
    const auto fail = [&temporaryPath] (int error)
    {
        ::unlink (temporaryPath.data());
        return Result{ false, false, systemReason (error) };
    };

    std::vector<char> buffer (1 << 16);
    for (;;)
    {
        const ssize_t got = ::read (input.fd, buffer.data(), buffer.size());
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return fail (errno);
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;)
        {
            // write may take fewer bytes than asked, so the loop resumes after the part already
            // written.
            const ssize_t put = system.write (output.fd, buffer.data() + done, static_cast<std::size_t> (got - done));
            if (put < 0)
            {
                if (errno == EINTR)
                    continue;
                return fail (errno);
            }
            // A write that takes nothing would loop forever, so it is reported as an I/O error.
            if (put == 0)
                return fail (EIO);
            done += put;
        }
    }

    // Mode and data reach the disk before the rename, so the new name never shows a partial file
    // or a wrong mode.
    if (::fchmod (output.fd, mode) != 0 || ::fsync (output.fd) != 0)
        return fail (errno);
    const int closed = ::close (output.fd);
    // Cleared before the check so that the Descriptor does not close the same number again, which
    // by then may belong to another file.
    output.fd = -1;
    if (closed != 0)
        return fail (errno);

    if (system.rename (temporaryPath.data(), destinationPath.c_str()) != 0)
        return fail (errno);

    // The new name is on disk once its folder is.
    Descriptor folder;
    folder.fd =
        ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: if the folder can't be opened or flushed, the copy still counts as done.
    if (folder.fd >= 0)
        ::fsync (folder.fd);
    return { true, false, {} };
}

} // namespace kolu
