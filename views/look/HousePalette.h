#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu::HousePalette
{

// The fixed colours of the house style, by role.
inline const juce::Colour violet{ 0xff23183e };     // page and panel background
inline const juce::Colour deepViolet{ 0xff080016 }; // start of the overlay gradients
inline const juce::Colour darkViolet{ 0xff1f152e }; // preview strip, small markers, side-panel shadow
inline const juce::Colour frame{ 0xff59516e };      // outlines, path box, secondary captions
inline const juce::Colour mainText{ 0xffe0dfe4 };
inline const juce::Colour secondaryText{ 0xffa8a8a8 }; // popup-menu items and file-list entries
inline const juce::Colour unitText{ 0xff8e899c };      // units beside readings
inline const juce::Colour green{ 0xff39a20c };         // within limits, done
inline const juce::Colour yellow{ 0xffffe151 };        // warning
inline const juce::Colour red{ 0xffd92343 };           // error
inline const juce::Colour truePeakBright{ 0xff00d0ce };
inline const juce::Colour truePeakDark{ 0xff005e7b };
inline const juce::Colour rmsBright{ 0xffac80ce };
inline const juce::Colour rmsDark{ 0xff5b3499 };
inline const juce::Colour momentaryBright{ 0xffbfed6d };
inline const juce::Colour momentaryDark{ 0xff729b23 };
inline const juce::Colour shortTermBright{ 0xff00e87c };
inline const juce::Colour shortTermDark{ 0xff00907e };
inline const juce::Colour gainReductionTop{ 0x4cff2f6f };
inline const juce::Colour gainReductionBottom{ 0xffff2f6f };
inline const juce::Colour overlayTint{ 0x6623183e };     // over every overlay panel's blurred background
inline const juce::Colour overlayBoxStart{ 0xe6080016 }; // gradient of the overlay panels' boxes
inline const juce::Colour overlayBoxEnd{ 0xe623183e };

} // namespace kolu::HousePalette
