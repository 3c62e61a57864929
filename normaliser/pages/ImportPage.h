#pragma once

#include "chooser/FileChooserWindow.h"
#include "chooser/FileFilterInfo.h"
#include "look/LookAndFeelOstra.h"

#include <functional>
#include <memory>
#include <vector>

namespace kolu
{

/** The import step's page: holds the open-file chooser its owner builds on every entry into the step,
    the "Audio Files" filter offered in it and the callback that receives the chosen file. */
class ImportPage : public juce::Component
{
public:
    explicit ImportPage (std::function<void (juce::File)> onFileChosen);
    ~ImportPage() override;

    /** The chooser, when there is one, fills the page. [message thread] */
    void resized() override;

    /** One filter with the extensions of every basic audio format, in registration order. [any thread] */
    static FileFilterInfo audioFilesFilter();

    std::function<void (juce::File)> fileChosenCallback;
    std::unique_ptr<FileChooserWindow> chooser;
    LookAndFeelOstra houseLookAndFeel;
    std::vector<FileFilterInfo> filters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportPage)
};

} // namespace kolu
