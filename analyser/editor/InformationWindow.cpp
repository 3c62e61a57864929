#include "editor/InformationWindow.h"

namespace kolu::analyser
{

namespace
{
kolu::InformationWindow::Product suite()
{
    kolu::InformationWindow::Product product;
    product.productLine = "LOUDNESS SUITE";
    // KOLU_VERSION comes from the build, so the shown version follows whatever the build defines.
    product.version = KOLU_VERSION;
    product.credits = InformationWindow::credits();
    product.notice = juce::String::fromUTF8 ("Copyright \xc2\xa9 Dravin Audio.\n"
                                             "Free software under the GNU GPL, version 3 or later,\n"
                                             "with no warranty.");
    product.layout.creditsTop = 130;
    return product;
}
} // namespace

std::vector<ThirdPartyCredit> InformationWindow::credits()
{
    // The plug-in meters without dialogue detection, so the speech detector's library is not in it.
    std::vector<ThirdPartyCredit> linked;
    // Credits are filtered by exact name. Every other credit passes through unchanged and in its
    // original order.
    for (const auto& credit : thirdPartyCredits())
        if (credit.name != "WebRTC")
            linked.push_back (credit);
    return linked;
}

InformationWindow::InformationWindow (KoluLoudnessSuiteAudioProcessor&) : kolu::InformationWindow (suite()) {}

} // namespace kolu::analyser
