// The gain-search view at the start, half-way with tested values and through a hard case, and the progress overview
// idle and working.
#include "IntelligentNormVisualisation.h"
#include "ProgressOverview.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <memory>

namespace kolu::screenshots
{
namespace
{
std::unique_ptr<juce::Component> gainSearch (float progress, int pass, float gain, float loudness)
{
    auto view = std::make_unique<IntelligentNormVisualisation>();
    view->smoothedProgress = progress;
    view->currentPass = pass;
    view->testedGain = gain;
    view->testedLoudness = loudness;
    return view;
}

std::unique_ptr<juce::Component> progress (const juce::String& title, const juce::String& text, float value)
{
    auto overview = std::make_unique<ProgressOverview>();
    overview->setSize (163, 118);
    overview->update (title, text, value);
    return overview;
}

const Registration start{ { "pages-gain-search-start", 600, 600, [] { return gainSearch (0.0f, 0, 0.0f, 0.0f); } } };
const Registration halfway{ { "pages-gain-search-halfway", 600, 600,
                              [] { return gainSearch (0.5f, 3, -2.5f, -23.04f); } } };
// A hard case: quiet music (-24 LUFS) brought to -9 LUFS with heavy limiting, during its third pass and at its end
// after four, with the figures the engine published then.
const Registration hardCaseMidway{ { "pages-gain-search-hard-case-midway", 600, 600,
                                     [] { return gainSearch (0.5f, 3, 20.75f, -10.31f); } } };
const Registration hardCaseEnd{ { "pages-gain-search-hard-case-end", 600, 600,
                                  [] { return gainSearch (1.0f, 4, 23.30f, -9.0f); } } };
const Registration idle{ { "pages-progress-idle", 163, 118, [] { return progress ("Select to Analyse", "", 0.0f); } } };
const Registration working{ { "pages-progress-working", 163, 118, [] {
                                 return progress ("Analysing", "Measuring loudness and true peak of the file", 0.4f);
                             } } };
const Registration twoLines{ { "pages-progress-two-lines", 163, 118,
                               [] { return progress ("Normalising\nPass 3", "Searching the gain", 0.7f); } } };
} // namespace
} // namespace kolu::screenshots
