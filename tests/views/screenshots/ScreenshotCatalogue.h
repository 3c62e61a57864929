#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kolu::screenshots
{

/** One picture of a view: a file name (without ".png"), the size it is rendered at, and how to build the
    view in the state to show. */
struct Screenshot
{
    std::string name;
    int width = 0;
    int height = 0;
    std::function<std::unique_ptr<juce::Component>()> create;
};

/** Every screenshot that the files of this folder register. */
std::vector<Screenshot>& catalogue();

/** Adds a screenshot to the catalogue; one static object per screenshot, in the file that shows its view:
        const Registration comboBox { { "look-combo-box", 300, 60, [] { return ...; } } }; */
struct Registration
{
    explicit Registration (Screenshot screenshot) { catalogue().push_back (std::move (screenshot)); }
};

} // namespace kolu::screenshots
