/*
 * Renders the analyser's title through the shared product title drawing.
 */
#include "editor/SuiteTitle.h"

#include "display/ProductTitleImage.h"

namespace kolu::analyser
{

juce::Image suiteTitleImage() { return productTitleImage ("LOUDNESS SUITE"); }

} // namespace kolu::analyser
