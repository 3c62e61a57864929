#include "look/SharedDefaultLook.h"

namespace kolu
{

SharedDefaultLook::SharedDefaultLook() : previousDefault (&juce::LookAndFeel::getDefaultLookAndFeel())
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}

SharedDefaultLook::~SharedDefaultLook()
{
    // Someone else may have installed a default of their own since; theirs stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault.get());
}

} // namespace kolu
