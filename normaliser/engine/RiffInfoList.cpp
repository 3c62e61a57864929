/*
 * Converts between comment fields and the body of a RIFF INFO list through one shared table of
 * field names and four-character ids. Writing walks the table and emits, per value, an id, a
 * little-endian size, the zero-terminated UTF-8 text and a pad byte to even length. Reading walks
 * the entries in file order and maps each known id back to every field using it.
 */
#include "RiffInfoList.h"

namespace kolu
{

namespace
{
// COMMENT and DESCRIPTION share ICMT, so on reading, one ICMT entry fills both fields, and a later
// ICMT entry changes neither.
const std::pair<const char*, const char*> infoEntries[] = {
    { "TITLE", "INAM" },       { "ARTIST", "IART" },    { "ALBUM", "IPRD" },
    { "DATE", "ICRD" },        { "GENRE", "IGNR" },     { "COMMENT", "ICMT" },
    { "DESCRIPTION", "ICMT" }, { "COPYRIGHT", "ICOP" }, { "TRACKNUMBER", "ITRK" },
};
} // namespace

juce::MemoryBlock makeRiffInfoList (const juce::StringPairArray& comments)
{
    juce::MemoryOutputStream out;
    bool hasComment = false;
    for (const auto& [field, id] : infoEntries)
    {
        const auto value = comments.getValue (field, {});
        const bool isComment = juce::String (id) == "ICMT";
        // At most one ICMT entry is written: COMMENT comes first in the table, so DESCRIPTION is
        // used only when COMMENT is empty.
        if (value.isEmpty() || (isComment && hasComment))
            continue;
        hasComment = hasComment || isComment;
        // Each entry ends with a zero byte, and an odd-sized one is padded to an even length.
        const auto size = value.getNumBytesAsUTF8() + 1;
        out.write (id, 4);
        out.writeInt (static_cast<int> (size));
        out.write (value.toRawUTF8(), size);
        if ((size & 1) != 0)
            out.writeByte (0);
    }
    // No entries at all yields an empty block rather than a bare INFO type.
    if (out.getDataSize() == 0)
        return {};
    juce::MemoryBlock list ("INFO", 4);
    list.append (out.getData(), out.getDataSize());
    return list;
}

juce::StringPairArray readRiffInfoList (const juce::MemoryBlock& list)
{
    juce::StringPairArray comments;
    juce::MemoryInputStream in (list, false);
    char type[4] = {};
    if (in.read (type, 4) != 4 || !std::equal (type, type + 4, "INFO"))
        return comments;
    while (in.getNumBytesRemaining() >= 8)
    {
        char id[4] = {};
        in.read (id, 4);
        // A size beyond the remaining bytes ends the reading, keeping the values already found.
        const auto size = static_cast<juce::uint32> (in.readInt());
        if (size > static_cast<juce::uint64> (in.getNumBytesRemaining()))
            break;
        juce::MemoryBlock text;
        in.readIntoMemoryBlock (text, static_cast<ssize_t> (size));
        // The terminating zero bytes are trimmed from each value.
        for (const auto& [field, entryId] : infoEntries)
            if (std::equal (id, id + 4, entryId) && !comments.containsKey (field))
                comments.set (field, juce::String::fromUTF8 (static_cast<const char*> (text.getData()),
                                                             static_cast<int> (text.getSize()))
                                         .trimCharactersAtEnd (juce::String::charToString (0)));
        // Odd sizes are followed by one pad byte.
        in.skipNextBytes (size & 1);
    }
    return comments;
}

} // namespace kolu
