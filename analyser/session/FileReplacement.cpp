#include "session/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kolu
{

namespace
{
/** Passes everything on to another stream and remembers whether any write was refused: the writers of the
    stored formats do not look at the results of their writes. */
class WriteCheckingStream : public juce::OutputStream
{
public:
    explicit WriteCheckingStream (juce::OutputStream& destinationToUse) : destination (destinationToUse) {}

    void flush() override { destination.flush(); }
    bool setPosition (juce::int64 position) override { return remember (destination.setPosition (position)); }
    juce::int64 getPosition() override { return destination.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return remember (destination.write (data, numBytes)); }
    bool writeRepeatedByte (juce::uint8 byte, size_t numTimes) override
    {
        return remember (destination.writeRepeatedByte (byte, numTimes));
    }

    bool anyRefused() const noexcept { return refused; }

private:
    bool remember (bool taken) noexcept
    {
        refused = refused || !taken;
        return taken;
    }

    juce::OutputStream& destination;
    bool refused = false;
};

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& sibling)
{
    auto stream = std::make_unique<juce::FileOutputStream> (sibling, 32768);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

[[noreturn]] void fail (const char* what, const juce::File& target, const juce::String& reason)
{
    throw FileReplacementError (juce::String (what) + " " + target.getFileName() + ": " + reason, reason);
}

/** Writes the content and checks that all of it reached the sibling; the stream is closed on return. */
void writeChecked (std::unique_ptr<juce::OutputStream> stream, const juce::File& sibling, const juce::File& target,
                   const std::function<void (juce::OutputStream&)>& writeContent)
{
    WriteCheckingStream checked (*stream);
    writeContent (checked);
    checked.flush();

    juce::String reason;
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get()))
        if (fileStream->getStatus().failed())
            reason = fileStream->getStatus().getErrorMessage();
    const auto written = stream->getPosition();
    stream.reset();

    if (reason.isEmpty() && checked.anyRefused())
        reason = "not every byte was written";
    if (reason.isEmpty() && sibling.getSize() != written)
        reason = "the file holds " + juce::String (sibling.getSize()) + " of " + juce::String (written) + " bytes";
    if (reason.isNotEmpty())
        fail ("could not write file", target, reason);
}
} // namespace

void replaceFileContent (const juce::File& target, const std::function<void (juce::OutputStream&)>& writeContent,
                         const std::function<void (const juce::File& written)>& checkWritten,
                         const ReplacementStreamOpener& openStream)
{
    // The sibling is removed by this object's destructor on every way out, the successful rename aside.
    const juce::TemporaryFile sibling (target, juce::TemporaryFile::useHiddenFile);

    auto stream = openStream ? openStream (sibling.getFile()) : openFileStream (sibling.getFile());
    if (stream == nullptr)
        throw FileReplacementError ("could not open file " + target.getFileName(),
                                    "the file cannot be created in its folder");

    writeChecked (std::move (stream), sibling.getFile(), target, writeContent);

    if (checkWritten)
        checkWritten (sibling.getFile());

    // One rename within the folder: the target holds either its old content or the whole new one. (The
    // framework's move falls back to deleting the target and copying, which is not one step.)
    if (std::rename (sibling.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail ("could not replace file", target, std::strerror (errno));
}

} // namespace kolu
