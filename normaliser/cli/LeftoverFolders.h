#pragma once

#include <filesystem>
#include <vector>

namespace kolu::cli
{

/** Marks a run's folder of unfinished outputs as in use with a lock on a file inside it. The system releases the
    lock when the process ends, however it ends, so a later run can tell a folder a killed run left behind from
    the folder of a run still going (GNU parallel runs several kolu into one output folder). */
class RunLock
{
public:
    /** std::runtime_error when the lock file cannot be made. [main thread] */
    explicit RunLock (const std::filesystem::path& runFolder);
    ~RunLock();

    RunLock (const RunLock&) = delete;
    RunLock& operator= (const RunLock&) = delete;

private:
    int fd = -1;
};

/** What clearLeftoverFolders() did. */
struct LeftoverFolders
{
    std::vector<std::filesystem::path> removed;
    std::vector<std::filesystem::path> unclear; // kolu's by name, but not provably abandoned or not only its own
};

/** Removes the folders of unfinished outputs that killed runs left in `outputFolder`: a folder is removed only
    when its name is one kolu gives them, it belongs to this user, no live run holds its lock, and it holds
    nothing but the lock and plain files; other folders of such a name are returned as unclear. [main thread] */
LeftoverFolders clearLeftoverFolders (const std::filesystem::path& outputFolder);

} // namespace kolu::cli
