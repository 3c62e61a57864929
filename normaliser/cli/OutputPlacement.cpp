/*
 * Decides every output path of a batch before any file is processed, and later moves each finished
 * file onto its path in one rename. planOutputs gives each input at most one problem, checked in
 * this order: a destination already claimed by an earlier input, a destination that is one of the
 * inputs, then an existing destination without overwrite. moveIntoPlace replaces with a plain
 * rename, syncing the new file first. Otherwise it uses a no-replace rename, or a hard link
 * followed by an unlink where the file system lacks that rename.
 */
#include "OutputPlacement.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kolu::cli
{

namespace fs = std::filesystem;

namespace
{
// std::filesystem::equivalent with an error code returns false when a path does not exist, so a
// destination not yet on disk never matches an input.
bool isSameFile (const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent (a, b, error);
}

std::string systemError (const std::string& what, int error) { return what + ": " + std::strerror (error); }

// An existing file is replaced only by one that is on the disk: after a crash the name holds the old or the new
// content, never an empty file.
void syncToDisk (const fs::path& file)
{
    const int fd = ::open (file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error (systemError ("Cannot open " + file.string(), errno));
    // errno is saved before close(), which may change it, so the message reports the fsync
    // failure.
    const int result = ::fsync (fd);
    const int error = errno;
    ::close (fd);
    if (result != 0)
        throw std::runtime_error (systemError ("Cannot write " + file.string() + " to the disk", error));
}
} // namespace

std::vector<PlannedOutput> planOutputs (const std::vector<fs::path>& inputs,
                                        const std::vector<std::string>& outputExtensions, const fs::path& outputFolder,
                                        bool overwrite)
{
    std::vector<PlannedOutput> plan (inputs.size());
    std::map<fs::path, std::size_t> firstInputFor;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        auto& planned = plan[i];
        planned.destination = outputFolder / inputs[i].stem();
        planned.destination += outputExtensions[i];

        // The key is the weakly canonical path, so spellings such as "out/./a.wav" and "out/a.wav"
        // collide. For example, inputs x/song.flac and y/song.wav, both written as ".wav", map to
        // out/song.wav, and the second is told it shares the first one's output.
        const auto key = fs::weakly_canonical (planned.destination);
        if (const auto earlier = firstInputFor.find (key); earlier != firstInputFor.end())
        {
            planned.problem = "Its output " + planned.destination.string() + " is the output of " +
                              inputs[earlier->second].string() + " too; give them different names";
            continue;
        }
        firstInputFor.emplace (key, i);

        for (const auto& input : inputs)
            if (isSameFile (input, planned.destination))
                planned.problem = "Its output " + planned.destination.string() +
                                  " would replace an input of this run; choose another output folder";
        if (!planned.problem.empty())
            continue;

        std::error_code error;
        // symlink_status makes a dangling symlink at the destination count as existing, where
        // following the link would report nothing there.
        if (!overwrite && fs::exists (fs::symlink_status (planned.destination, error)))
            planned.problem = planned.destination.string() + " exists already (--overwrite replaces it)";
    }
    return plan;
}

void moveIntoPlace (const fs::path& finished, const fs::path& destination, bool overwrite)
{
    if (overwrite)
    {
        std::error_code error;
        // The sync is needed only when a name is replaced. A new name has no old content to keep.
        if (fs::exists (destination, error))
            syncToDisk (finished);
        if (::rename (finished.c_str(), destination.c_str()) != 0)
            throw std::runtime_error (systemError ("Cannot move the output to " + destination.string(), errno));
        return;
    }

    if (::renameat2 (AT_FDCWD, finished.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw std::runtime_error (destination.string() + " appeared while the file was written; it is left as it was");
    // EINVAL and ENOSYS mean the kernel or file system does not support RENAME_NOREPLACE. Any
    // other error is reported as it is.
    if (errno != EINVAL && errno != ENOSYS)
        throw std::runtime_error (systemError ("Cannot move the output to " + destination.string(), errno));

    // A file system without the no-replace rename: a new hard link is made only where no name exists.
    if (::link (finished.c_str(), destination.c_str()) != 0)
    {
        // link() fails with EEXIST where the name already exists, so creating the name and
        // checking for it stay one step.
        if (errno == EEXIST)
            throw std::runtime_error (destination.string() +
                                      " appeared while the file was written; it is left as it was");
        throw std::runtime_error (systemError ("Cannot move the output to " + destination.string(), errno));
    }
    ::unlink (finished.c_str());
}

} // namespace kolu::cli
