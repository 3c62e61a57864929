#pragma once

#include "chooser/FileChooserWindow.h"

#include <functional>
#include <memory>
#include <optional>

namespace kolu
{

/** The three in-window choosers of the analyser's file actions. */
enum class SessionFileChoice
{
    saveSession,
    loadSession,
    exportCsv
};

/** A chooser for one file action, hidden, as a panel over the whole window (not embedded) with "Cancel": session
    files ("Loudness Analyser Session Data Files", *.lasd) to save or to open, or "Comma Separated Value" files
    (*.csv) to save, starting in the user's home folder. A file to save that exists already is only handed on once
    the user said to replace it. onChosen gets the file; the chooser closes after it returns. [message thread] */
std::unique_ptr<FileChooserWindow> makeSessionFileChooser (SessionFileChoice choice, juce::LookAndFeel& lookAndFeel,
                                                           std::function<void (juce::File)> onChosen);

/** The menu's action message that opens a chooser ("save", "load", "export"), if the message is one of them.
    [any thread] */
std::optional<SessionFileChoice> sessionFileChoiceFor (const juce::String& actionMessage);

/** Shows a chooser with its folder listed afresh: files saved elsewhere since it was last open are listed.
    [message thread] */
void showSessionFileChooser (FileChooserWindow& chooser);

} // namespace kolu
