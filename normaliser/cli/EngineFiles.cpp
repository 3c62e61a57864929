#include "EngineFiles.h"

#include "FileNames.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace kolu::cli
{

namespace fs = std::filesystem;

EngineFiles::EngineFiles (const juce::File& linkFolderToUse) : linkFolder (linkFolderToUse) {}

juce::File EngineFiles::fileFor (const fs::path& path)
{
    const auto absolute = fs::absolute (path);
    if (isValidUtf8 (absolute.native()))
        return juce::File (juce::String::fromUTF8 (absolute.c_str()));

    // One folder per link, as two inputs of one name may sit in different folders. The link keeps the name in
    // readable form, which is what the engine's own messages and the output's format choice see.
    const auto folder = linkFolder.getChildFile ("input-" + juce::String (++numLinks));
    if (!folder.createDirectory())
        throw std::runtime_error ("Cannot create " + folder.getFullPathName().toStdString());
    const auto link = folder.getChildFile (juce::String::fromUTF8 (readableName (path.filename().native()).c_str()));
    if (::symlink (absolute.c_str(), link.getFullPathName().toRawUTF8()) != 0)
        throw std::runtime_error ("Cannot reach " + readableName (absolute.native()) + ": " + std::strerror (errno));
    return link;
}

} // namespace kolu::cli
