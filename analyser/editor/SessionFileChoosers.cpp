/*
 * Builds, names and shows the in-window file choosers behind the analyser's save, load and export
 * actions. A menu's action message maps to a choice, and the choice picks the filter and the open
 * or save mode of a new, hidden chooser. Showing it lists its folder afresh first.
 */
#include "editor/SessionFileChoosers.h"

namespace kolu
{

std::unique_ptr<FileChooserWindow> makeSessionFileChooser (SessionFileChoice choice, juce::LookAndFeel& lookAndFeel,
                                                           std::function<void (juce::File)> onChosen)
{
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    const FileFilterInfo sessions{ juce::StringArray ("lasd"), "Loudness Analyser Session Data Files" };
    const FileFilterInfo values{ juce::StringArray ("csv"), "Comma Separated Value" };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const bool exporting = choice == SessionFileChoice::exportCsv;
    // Only loading opens; saving a session and exporting CSV both use save mode, so they differ
    // only in the filter passed below.
    const int flags = choice == SessionFileChoice::loadSession ? openFlags : saveFlags;
    return std::make_unique<FileChooserWindow> (std::vector<FileFilterInfo>{ exporting ? values : sessions }, flags,
                                                home, std::move (onChosen), lookAndFeel, false, false);
}

std::optional<SessionFileChoice> sessionFileChoiceFor (const juce::String& actionMessage)
{
    // Matching is exact and case-sensitive: "Save" or "save " gives no choice.
    if (actionMessage == "save")
        return SessionFileChoice::saveSession;
    if (actionMessage == "load")
        return SessionFileChoice::loadSession;
    if (actionMessage == "export")
        return SessionFileChoice::exportCsv;
    return std::nullopt;
}

void showSessionFileChooser (FileChooserWindow& chooser)
{
    chooser.browser->refresh();
    chooser.show();
}

} // namespace kolu
