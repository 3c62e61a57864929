#pragma once

#include <string>

namespace kolu::cli
{

// A file name on the command line is a string of bytes, which need not be UTF-8 (a Latin-1 name from an old
// archive, say). kolu opens the file by those bytes and writes them back in forms that lose nothing.

/** True when `bytes` is well-formed UTF-8. */
bool isValidUtf8 (const std::string& bytes);

/** For people: UTF-8 as it is, each byte that is not UTF-8 as "\xNN", and control characters (a line end in a
    name) as "\n", "\r", "\t" or "\xNN", so that a table row stays one line. */
std::string readableName (const std::string& bytes);

/** Valid UTF-8 with each byte that is not UTF-8 replaced by U+FFFD, for JSON's text fields. */
std::string withReplacementCharacters (const std::string& bytes);

/** The bytes in base64 (RFC 4648, with padding), as JSON carries a name that is not UTF-8. */
std::string base64 (const std::string& bytes);

} // namespace kolu::cli
