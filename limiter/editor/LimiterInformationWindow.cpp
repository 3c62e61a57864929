#include "LimiterInformationWindow.h"

namespace kolu::limiter
{

namespace
{
kolu::InformationWindow::Product limiterProduct()
{
    kolu::InformationWindow::Product product;
    product.productLine = "TRUE PEAK LIMITER";
    product.version = KOLU_VERSION;
    product.credits = limiterCredits();
    product.houseLook = false;

    // Rows of 35 pixels in a list of two, so the notice and "OK" move up by 40; the licence text keeps its
    // 100 pixels and reaches over the notice.
    auto& layout = product.layout;
    layout.creditsTop = 130;
    layout.creditsHeight = 70;
    layout.noticeTop = 200;
    layout.okTop = 265;
    layout.creditRowHeight = 35;
    layout.creditText = { 30, 0, 250, 33 };
    layout.creditButton = { 285, 4, 120, 24 };
    layout.creditTextMinimumScale = 0.0f;
    return product;
}
} // namespace

std::vector<ThirdPartyCredit> limiterCredits()
{
    // The plug-in links the framework and, through it, the image and compression libraries, uses Boost's
    // containers and embeds the house typeface; it has no codecs' or speech detector's code paths, but the
    // framework library it is built on links the codecs, so they are credited too.
    static const char* const shipped[] = { "JUCE",   "Boost",   "FLAC", "Ogg",      "Vorbis",
                                           "libpng", "libjpeg", "zlib", "Open Sans" };
    std::vector<ThirdPartyCredit> result;
    for (const auto* name : shipped)
        for (const auto& credit : thirdPartyCredits())
            if (credit.name == name)
                result.push_back (credit);
    return result;
}

InformationWindow::InformationWindow (KoluLimiterAudioProcessor&) : kolu::InformationWindow (limiterProduct()) {}

void InformationWindow::resized()
{
    BlurBackgroundComponent::resized();
    kolu::InformationWindow::resized();
}

} // namespace kolu::limiter
