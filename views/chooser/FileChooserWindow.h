#pragma once

#include "chooser/FileFilterInfo.h"
#include "chooser/NewFolderInputDialogue.h"
#include "panels/DialogueBox.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolu
{

/** The in-window file chooser: the framework's file browser in the house style with a filter box, an
    action button ("Open", "Save" or "Ok"), an optional "Cancel" and, when saving, "New Folder". It hands
    the chosen file to `onFileChosen`. Embedded, it fills its owner's page and stays after a choice;
    otherwise it shows a centred box and closes after a choice. */
class FileChooserWindow : public BlurBackgroundComponent,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          private juce::ChangeListener
{
public:
    /** One prepared filter. */
    struct FileFilerData
    {
        juce::StringArray extensions;
        juce::String description;
        juce::WildcardFileFilter filter;
    };

    /** `flags` are the framework's file-browser flags (5 opens, 6 saves); `lookAndFeel` styles the browser
        and must outlive the chooser. Throws std::invalid_argument for an empty `onFileChosen`.
        [message thread] */
    FileChooserWindow (std::vector<FileFilterInfo> filters, int flags, const juce::File& initialFile,
                       std::function<void (juce::File)> onFileChosen, juce::LookAndFeel& lookAndFeel, bool embedded,
                       bool withoutCancel);
    ~FileChooserWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Creates a folder of that name in the folder shown; true when it exists afterwards. Names that would
        reach outside the folder are refused with a notice. [message thread] */
    bool createNewFolder (juce::String name);

    /** The filter's name in the filter box: "description (*.a;*.b)", or the wildcard alone. [any thread] */
    static juce::String displayNameOf (const FileFilterInfo& info);

    /** The wildcard of a filter: "*.wav;*.aiff", "*.*" for any file. [any thread] */
    static juce::String wildcardOf (const juce::StringArray& extensions);

    const std::vector<FileFilerData>& getFilters() const noexcept { return filters; }

private:
    void chooseSelectedFile();
    void askBeforeReplacing (const juce::File& file);
    void showNotice (const juce::String& text);
    void deliver (const juce::File& file);
    const FileFilerData* selectedFilter() const;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::vector<FileFilerData> filters;

public:
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::ComboBox> filterBox;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> newFolderButton;

private:
    std::function<void (juce::File)> onFileChosen;

public:
    NewFolderInputDialogue newFolderDialogue;
    DialogueBox errorBox;

private:
    bool embedded;
    int boxWidth = 500;
    int boxHeight = 400;

    /** The file waiting for the answer to "replace it?". */
    std::optional<juce::File> fileToReplace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileChooserWindow)
};

} // namespace kolu
