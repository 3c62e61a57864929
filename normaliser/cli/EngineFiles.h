#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace kolu::cli
{

/** The engine names files with the framework's File, whose paths are UTF-8; the command line names them with
    bytes. A path in UTF-8 reaches the engine as it is; any other through a symbolic link with a readable name in
    a private folder, so that the engine opens (and its gain search reopens) the very file the user named. */
class EngineFiles
{
public:
    /** Links go into `linkFolder`, which outlives every file handed out. [main thread] */
    explicit EngineFiles (const juce::File& linkFolder);

    /** The file the engine can open for `path` (relative to the working folder). std::runtime_error when the link
        cannot be made. [main thread] */
    juce::File fileFor (const std::filesystem::path& path);

private:
    juce::File linkFolder;
    int numLinks = 0;
};

} // namespace kolu::cli
