/*
 * Saves a session through replaceFileContent, with a check that parses the written temporary
 * sibling through readMeteringSession before the rename. Any exception from the open, the parse or
 * trailing bytes becomes one runtime_error. replaceFileContent passes that error on unchanged,
 * removes the sibling and leaves the target as it was.
 */
#include "session/MeteringSessionFile.h"

#include "session/MeteringSessionReader.h"

#include <stdexcept>

namespace kolu
{

namespace
{
void checkReadsBack (const juce::File& written, const juce::File& target, int numInputChannels)
{
    juce::String problem;
    try
    {
        juce::FileInputStream in (written);
        if (in.failedToOpen())
            problem = in.getStatus().getErrorMessage();
        else
        {
            readMeteringSession (in, numInputChannels);
            // The parse stops at the last gate field; bytes left after it mean the writer and
            // reader disagree on the layout, so the save is refused.
            if (!in.isExhausted())
                problem = "bytes after its end";
        }
    }
    catch (const std::exception& e)
    {
        problem = e.what();
    }

    // Each problem, from the open, the reader or the trailing-byte test, is wrapped in the same
    // "does not read back" message naming only the target's file name.
    if (problem.isNotEmpty())
        throw std::runtime_error (("could not write file " + target.getFileName() +
                                   ": the saved session does not read back (" + problem + ")")
                                      .toStdString());
}
} // namespace

void saveMeteringSessionFile (const juce::File& target, int numInputChannels,
                              const std::function<void (juce::OutputStream&)>& writeSession,
                              const ReplacementStreamOpener& openStream)
{
    replaceFileContent (
        target, writeSession, [&] (const juce::File& written) { checkReadsBack (written, target, numInputChannels); },
        openStream);
}

} // namespace kolu
