#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kolu
{

/** Opens the stream that the new content of a file is written to, on the temporary sibling it is given; null when
    it cannot be opened. The default opens a juce::FileOutputStream. Tests put a stream here that fails the way a
    full disk or a read-only folder does. */
using ReplacementStreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File& sibling)>;

/** A replacement that failed with the target untouched: what() is the whole message, reason the part after the
    file name ("the file cannot be created in its folder" when it could not be opened). */
class FileReplacementError : public std::runtime_error
{
public:
    FileReplacementError (const juce::String& message, juce::String reasonToUse)
        : std::runtime_error (message.toStdString()), reason (std::move (reasonToUse))
    {
    }

    const juce::String reason;
};

/** Replaces a file's content in one step, so that a failure at any point leaves the file as it was.

    The content is written to a hidden temporary sibling in the target's folder, flushed (to the disk) and checked:
    every write must have been taken, the stream must report no error, and the sibling must hold as many bytes as
    were written. checkWritten, when given, then inspects the written sibling and throws when it is not what it
    should be. Only then is the sibling renamed over the target. On any failure the sibling is removed, the target
    is not touched and a FileReplacementError says what went wrong:
    - "could not open file <name>" when the sibling cannot be created (a folder without write permission, or one
      that does not exist);
    - "could not write file <name>" and the system's reason, when a write, the flush or the size check fails;
    - "could not replace file <name>" when the rename fails;
    - whatever writeContent or checkWritten throw, unchanged.
    <name> is the target's file name without its folder. [message thread, or any thread that owns the target] */
void replaceFileContent (const juce::File& target, const std::function<void (juce::OutputStream&)>& writeContent,
                         const std::function<void (const juce::File& written)>& checkWritten = {},
                         const ReplacementStreamOpener& openStream = {});

} // namespace kolu
