/*
 * Checks whether file-name bytes are well-formed UTF-8 and encodes them for people or JSON.
 * utf8SequenceAt is the single decoder. isValidUtf8, readableName and withReplacementCharacters
 * each walk the bytes with it, taking a valid sequence whole and an invalid byte alone. Because of
 * this they always agree on which bytes are UTF-8. base64 works on raw bytes and uses none of
 * this.
 */
#include "FileNames.h"

#include <algorithm>
#include <array>

namespace kolu::cli
{

namespace
{
/** The length of the well-formed UTF-8 sequence at `i`, or 0 (RFC 3629: no overlong forms, no surrogates, nothing
    above U+10FFFF). */
std::size_t utf8SequenceAt (const std::string& bytes, std::size_t i)
{
    const auto byte = [&] (std::size_t k) { return static_cast<unsigned char> (bytes[k]); };
    const auto lead = byte (i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range narrows for E0 and F0 (no overlong forms), ED (no surrogates) and F4
    // (nothing above U+10FFFF); E0 80 80 fails because E0 needs at least A0 next.
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;
    // The bounds test comes first, so a sequence cut off at the end, such as a lone C3, gives 0
    // instead of reading past the string.
    if (i + length > bytes.size() || byte (i + 1) < low || byte (i + 1) > high)
        return 0;
    // Bytes after the second must be continuation bytes, 80 to BF.
    for (std::size_t k = 2; k < length; ++k)
        if (byte (i + k) < 0x80 || byte (i + k) > 0xbf)
            return 0;
    return length;
}

std::string hexEscape (unsigned char byte)
{
    constexpr const char* digits = "0123456789ABCDEF";
    // Hex digits are uppercase, so the byte 0xE9 becomes "\xE9".
    return std::string ("\\x") + digits[byte >> 4] + digits[byte & 0x0f];
}
} // namespace

bool isValidUtf8 (const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto length = utf8SequenceAt (bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string readableName (const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto byte = static_cast<unsigned char> (bytes[i]);
        const auto length = utf8SequenceAt (bytes, i);
        // An invalid byte is escaped alone, and the walk moves on one byte, so the next byte may
        // start a valid sequence.
        if (length == 0)
            text += hexEscape (byte);
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\r')
            text += "\\r";
        else if (byte == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            text += hexEscape (byte);
        else
            text.append (bytes, i, length);
        i += length == 0 ? 1 : length;
    }
    return text;
}

std::string withReplacementCharacters (const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto length = utf8SequenceAt (bytes, i);
        // Each invalid byte gets its own replacement, so two stray bytes give two replacement
        // characters.
        if (length == 0)
            text += "\xef\xbf\xbd";
        else
            text.append (bytes, i, length);
        i += length == 0 ? 1 : length;
    }
    return text;
}

std::string base64 (const std::string& bytes)
{
    constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        std::array<unsigned, 3> group{};
        // A last group of one or two bytes is filled with zeros, and the places it lacks become
        // '='; "M" (0x4D) gives "TQ==".
        const auto count = std::min<std::size_t> (3, bytes.size() - i);
        for (std::size_t k = 0; k < count; ++k)
            group[k] = static_cast<unsigned char> (bytes[i + k]);
        const auto bits = (group[0] << 16) | (group[1] << 8) | group[2];
        text += alphabet[(bits >> 18) & 63];
        text += alphabet[(bits >> 12) & 63];
        text += count > 1 ? alphabet[(bits >> 6) & 63] : '=';
        text += count > 2 ? alphabet[bits & 63] : '=';
    }
    return text;
}

} // namespace kolu::cli
