#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kolu::cli
{

/** Where each input's normalised file goes, decided for the whole batch before any work: the input's name with
    the output's extension, in the output folder. `problem` is set, and the file is not processed, when the
    destination is one of the batch's inputs, is taken by an earlier input of the batch, or exists already and
    replacing was not asked for. */
struct PlannedOutput
{
    std::filesystem::path destination;
    std::string problem;
};

/** `outputExtensions[i]` is the extension the engine writes input i with (".wav", ".aif"...). [main thread] */
std::vector<PlannedOutput> planOutputs (const std::vector<std::filesystem::path>& inputs,
                                        const std::vector<std::string>& outputExtensions,
                                        const std::filesystem::path& outputFolder, bool overwrite);

/** Renames a complete file, written in the destination's folder, to the destination in one step: a reader sees
    either what was there before or the whole new file, never part of one. Without `overwrite` an existing
    destination is left alone (the check and the rename are one step). std::runtime_error with the reason; the
    finished file then stays where it is, for the caller to delete. [any thread] */
void moveIntoPlace (const std::filesystem::path& finished, const std::filesystem::path& destination, bool overwrite);

} // namespace kolu::cli
