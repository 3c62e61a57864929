#include "controls/HoverComboBox.h"

namespace kolu
{

HoverComboBox::HoverComboBox()
{
    // The inner label takes the pointer when it is over the text; listening to the nested children as
    // well hears those entries and exits too.
    addMouseListener (this, true);
}

HoverComboBox::~HoverComboBox() { removeMouseListener (this); }

void HoverComboBox::mouseEnter (const juce::MouseEvent& event)
{
    juce::ComboBox::mouseEnter (event);
    repaint();
}

void HoverComboBox::mouseExit (const juce::MouseEvent& event)
{
    juce::ComboBox::mouseExit (event);
    repaint();
}

} // namespace kolu
