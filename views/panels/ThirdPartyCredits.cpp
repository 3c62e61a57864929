/*
 * Holds the fixed list of credits for the about panel and turns a credit's embedded,
 * gzip-compressed licence data into text. The list is built on the first call, and every caller
 * gets that same vector. legalTextOf decompresses the whole file on each call and keeps nothing.
 */
#include "panels/ThirdPartyCredits.h"

#include "LegalTexts.h"

namespace kolu
{

const std::vector<ThirdPartyCredit>& thirdPartyCredits()
{
    using namespace LegalTexts;
    // A function-local static is built once, thread-safely, on first use. Its order here is the
    // order the panel lists the credits.
    static const std::vector<ThirdPartyCredit> credits{
        { "JUCE", "JUCE framework by Raw Material Software Ltd.\nGPL-3; core, events and audio modules ISC.",
          legal_juce_gz, legal_juce_gzSize },
        { "WebRTC", "WebRTC audio processing (voice activity)\nby Google Inc. and the WebRTC authors, BSD-3-clause.",
          legal_webrtc_gz, legal_webrtc_gzSize },
        { "FLAC", "FLAC codec by Josh Coalson and Xiph.Org,\nGPL-2+ or LGPL-2.1+ as Debian lists it.", legal_flac_gz,
          legal_flac_gzSize },
        { "Ogg", "Ogg container library by the Xiph.Org\nFoundation, BSD-3-clause.", legal_ogg_gz, legal_ogg_gzSize },
        { "Vorbis", "Vorbis codec by the Xiph.Org Foundation,\nBSD-3-clause.", legal_vorbis_gz, legal_vorbis_gzSize },
        { "libpng", "libpng by the PNG Reference Library\nAuthors, libpng licence.", legal_png_gz, legal_png_gzSize },
        { "libjpeg", "libjpeg-turbo by the IJG and its authors,\nIJG, BSD-3-clause and zlib licences.", legal_jpeg_gz,
          legal_jpeg_gzSize },
        { "zlib", "zlib by Jean-loup Gailly and Mark Adler,\nzlib licence.", legal_zlib_gz, legal_zlib_gzSize },
        { "Boost", "Boost C++ libraries by the Boost\ncontributors, Boost Software License 1.0.", legal_boost_gz,
          legal_boost_gzSize },
        { "Open Sans", "Open Sans typeface by Google,\nApache License 2.0.", legal_opensans_gz, legal_opensans_gzSize },
    };
    return credits;
}

juce::String legalTextOf (const ThirdPartyCredit& credit)
{
    // false: the stream reads the embedded bytes in place without copying them.
    juce::MemoryInputStream compressed (credit.legalData, static_cast<size_t> (credit.legalDataSize), false);
    // The decompressor reads the gzip header, not raw zlib. false: it does not own the stack
    // stream it reads from.
    juce::GZIPDecompressorInputStream text (&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock bytes;
    text.readIntoMemoryBlock (bytes);
    // Decoded as UTF-8 only if the stream reports itself exhausted and gave at least one byte.
    // Otherwise the result is the empty string.
    if (text.isExhausted() && bytes.getSize() > 0)
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
    return {};
}

} // namespace kolu
