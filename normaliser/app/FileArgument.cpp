#include "FileArgument.h"

#include <string>

namespace kolu
{
namespace
{
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Percent escapes become the bytes they stand for; a '%' not followed by two hex digits stays as it is. The
    framework's own decoding also turns '+' into a space, which belongs to form data, not to file URIs. */
juce::String percentDecoded (const juce::String& text)
{
    const std::string in = text.toStdString();
    std::string out;
    out.reserve (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const int high = in[i] == '%' && i + 2 < in.size() ? hexValue (in[i + 1]) : -1;
        const int low = high >= 0 ? hexValue (in[i + 2]) : -1;
        // "%00" stays as written: a zero byte would cut the path short and name another file.
        if (low >= 0 && high * 16 + low != 0)
        {
            out.push_back (static_cast<char> (high * 16 + low));
            i += 2;
        }
        else
        {
            out.push_back (in[i]);
        }
    }
    return juce::String::fromUTF8 (out.data(), static_cast<int> (out.size()));
}
} // namespace

juce::File fileFromArgument (const juce::String& pathOrUri, const juce::File& workingDirectory)
{
    if (pathOrUri.startsWithIgnoreCase ("file:"))
    {
        auto rest = pathOrUri.substring (5);
        if (rest.startsWith ("//"))
        {
            // "file://host/path": the path starts at the first slash after the host (none: the root).
            rest = rest.substring (2);
            const int slash = rest.indexOfChar ('/');
            rest = slash >= 0 ? rest.substring (slash) : juce::String ("/");
        }
        if (rest.startsWithChar ('/'))
            return juce::File (percentDecoded (rest));
    }
    return workingDirectory.getChildFile (pathOrUri);
}

} // namespace kolu
