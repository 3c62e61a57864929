#include "PrivateTemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace kolu
{

PrivateTemporaryFolder::PrivateTemporaryFolder (const juce::File& parent)
{
    // mkdtemp picks a name nobody holds and creates the folder with mode 0700 in one step, so no other
    // process can slip in a folder or link of its own under that name.
    auto pattern = parent.getChildFile (juce::String (namePrefix) + "XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("Cannot create a private temporary folder in " +
                                  parent.getFullPathName().toStdString() + ": " + std::strerror (errno));
    folder = juce::File (juce::String (pattern));
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (folder.isSymbolicLink())
        folder.deleteFile();
    else
        folder.deleteRecursively (false);
}

} // namespace kolu
