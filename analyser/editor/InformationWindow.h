#pragma once

#include "panels/InformationWindow.h"
#include "panels/ThirdPartyCredits.h"

#include <vector>

namespace kolu
{
class KoluLoudnessSuiteAudioProcessor;
}

namespace kolu::analyser
{

/** The analyser's about panel: the views' panel with the suite's title, the version of the build, the libraries
    and typeface the plug-in links or embeds and the maker's notice on two lines. It keeps a name of its own in
    the product's namespace: the normaliser's panel of the same name comes with the views into the same bundle. */
class InformationWindow : public kolu::InformationWindow
{
public:
    /** [message thread] */
    explicit InformationWindow (KoluLoudnessSuiteAudioProcessor& processor);

    /** What the plug-in links or embeds, in the order shown. [any thread] */
    static std::vector<ThirdPartyCredit> credits();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InformationWindow)
};

} // namespace kolu::analyser
