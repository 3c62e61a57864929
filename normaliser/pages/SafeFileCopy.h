#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace kolu
{

/** Copies one file over another so that the destination is either the complete new copy or exactly what
    it was before: the data goes into a new temporary file beside the destination, is flushed to disk,
    takes its final mode, and only then is renamed over the destination. */
class SafeFileCopy
{
public:
    /** The system calls that tests replace to make a copy fail part-way. */
    struct System
    {
        std::function<ssize_t (int fd, const void* data, std::size_t size)> write;
        std::function<int (const char* from, const char* to)> rename;
    };

    /** The ordinary system calls. [any thread] */
    static System ordinarySystem();

    struct Result
    {
        bool succeeded = false;
        /** Nothing was copied because both name the same file. */
        bool sameFile = false;
        /** The system's reason for a failure, empty on success. */
        juce::String reason;
    };

    /** Copies `source` to `destination`. When both are the same file (same device and inode, whatever
        the paths) nothing is done and the copy counts as done. On failure the destination is untouched
        and no temporary file stays behind. [any thread] */
    static Result copy (const juce::File& source, const juce::File& destination,
                        const System& system = ordinarySystem());
};

} // namespace kolu
