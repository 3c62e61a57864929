#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::SyncPlayButtons
{

/** The look of a plug-in window's transport pair. The sync button is enabled and shows the linked icon in
    violet while the window follows the host, the unlinked one in the frame colour otherwise. While
    synchronised the play/pause button shows play in the frame colour throughout (it looks inactive); free
    running, it is green and shows pause while the plug-in runs, play while it is stopped. Icons keep their
    proportions, have a drop shadow and leave the buttons' sizes alone. [message thread] */
void setSyncPlayButtons (juce::ShapeButton& syncButton, juce::ShapeButton& playPauseButton, bool synchronisedToHost,
                         bool running);

inline const juce::Colour frameColour{ 0xff59516e };
inline const juce::Colour hoverColour{ 0xffe0dfe4 };
inline const juce::Colour synchronisedColour{ 0xff6b36e7 };
inline const juce::Colour freeRunningColour{ 0xff39a20c };

} // namespace kolu::SyncPlayButtons
