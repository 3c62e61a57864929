// The header above the tab column: the current step, idle steps, a disabled one, and an overview.
#include "StandaloneHeader.h"
#include "WorkflowTabbedComponent.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <memory>

namespace kolu::screenshots
{
namespace
{
// Stacks a StandaloneHeader over a WorkflowTabbedComponent of five steps, each with a white
// "overview" label, for a 900 by 650 capture.
class FrameScene : public juce::Component
{
public:
    FrameScene()
    {
        addAndMakeVisible (header);
        addAndMakeVisible (tabs);
        tabs.setTabsBackgroundColour (juce::Colour (0xff23183e));
        const char* names[] = { "Import File", "Preset", "Analyse", "Comply To Preset", "Export File" };
        for (int i = 0; i < 5; ++i)
        {
            auto* overview = new juce::Label ({}, "overview");
            overview->setColour (juce::Label::backgroundColourId, juce::Colours::white);
            overview->setJustificationType (juce::Justification::centred);
            tabs.addTab (names[i], overview, &pages[i], false, i);
        }
        // Selects step 1, and the next two lines disable steps 3 and 4, so steps 0 and 2 stay as
        // idle but enabled tabs.
        tabs.setCurrentTabIndex (1);
        tabs.getTabbedButtonBar().getTabButton (3)->setEnabled (false);
        tabs.getTabbedButtonBar().getTabButton (4)->setEnabled (false);
    }
    void resized() override
    {
        // The header keeps a fixed 50 px strip, so at 900 by 650 the tabs get the remaining 900 by
        // 600.
        header.setBounds (0, 0, getWidth(), 50);
        tabs.setBounds (0, 50, getWidth(), getHeight() - 50);
    }

private:
    StandaloneHeader header;
    juce::Component pages[5];
    // Declared after pages, so it is destroyed before the pages whose addresses it was given.
    WorkflowTabbedComponent tabs;
};

const Registration frame{ { "pages-frame", 900, 650, [] { return std::make_unique<FrameScene>(); } } };
} // namespace
} // namespace kolu::screenshots
