#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kolu::test
{

/** A new, empty folder under the system's temporary folder, removed with everything in it at the end. */
class ScratchFolder
{
public:
    ScratchFolder() : folder (makeUniqueFolder()) {}
    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    /** The names of everything in the folder, hidden files included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            result.add (entry.getFile().getFileName());
        result.sort (false);
        return result;
    }

    const juce::File folder;

private:
    // mkdtemp picks and creates the name in one step, so parallel test processes never share a folder.
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kolu-analyser-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("Cannot create a temporary folder");
        return juce::File (pattern);
    }
};

/** What a faulty stream does once its limit is reached. */
enum class StreamFault
{
    refuses,   // the write returns false, as a full disk makes a file stream do
    dropsBytes // the write claims success but nothing more reaches the file
};

/** Writes through to a file until a number of bytes, then fails the way its fault says. */
class FaultyFileStream : public juce::OutputStream
{
public:
    FaultyFileStream (const juce::File& file, juce::int64 limitToUse, StreamFault faultToUse)
        : destination (file), limit (limitToUse), fault (faultToUse)
    {
    }

    void flush() override { destination.flush(); }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        const auto fits = juce::jlimit<juce::int64> (0, static_cast<juce::int64> (numBytes), limit - position);
        if (fits > 0)
            destination.write (data, static_cast<size_t> (fits));
        if (fits == static_cast<juce::int64> (numBytes) || fault == StreamFault::dropsBytes)
        {
            position += static_cast<juce::int64> (numBytes);
            return true;
        }
        position += fits;
        return false;
    }

private:
    juce::FileOutputStream destination;
    juce::int64 position = 0;
    const juce::int64 limit;
    const StreamFault fault;
};

/** The file's bytes. */
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

} // namespace kolu::test
