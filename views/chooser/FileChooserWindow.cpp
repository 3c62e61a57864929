/*
 * Builds an in-window file chooser from the caller's filter descriptions and hands the chosen file
 * to the owner. Each description becomes a wildcard filter listed in the filter box, and the box's
 * selection sets the browser's filter. The action button goes through chooseSelectedFile, which
 * enters a chosen folder, opens an existing file as listed, or, when saving, adds the filter's
 * extension and asks before replacing a file. The replace question and failure notices share
 * errorBox, and fileToReplace tells its answers apart. New folder names arrive from
 * newFolderDialogue through createNewFolder.
 */
#include "chooser/FileChooserWindow.h"

#include "look/HousePalette.h"

#include <stdexcept>

namespace kolu
{

namespace
{
// Child order values for addChildComponent; the error box is added after the folder dialogue, so a
// notice raised from that dialogue lies above it.
constexpr int newFolderDialogueDepth = 50;
constexpr int errorBoxDepth = 100;
// The smallest size of the notice and of the replace question.
constexpr int noticeWidth = 300;
constexpr int noticeHeight = 200;

// Runs in the member initialiser, so an empty callback throws before any child or listener is
// attached.
std::function<void (juce::File)> requireCallback (std::function<void (juce::File)> callback)
{
    if (!callback)
        throw std::invalid_argument ("FileChooserWindow needs a function to hand the chosen file to");
    return callback;
}

// "wav" becomes ".wav", ".wav" stays as it is, and an empty entry becomes ".".
juce::String withDot (const juce::String& extension)
{
    return extension.startsWithChar ('.') ? extension : "." + extension;
}

/** An empty entry or a lone dot lets any file through. */
bool acceptsAnyFile (const juce::StringArray& extensions)
{
    // An empty entry turns into "." through withDot, so it matches here; an empty list also lets
    // any file through.
    for (const auto& extension : extensions)
        if (withDot (extension) == ".")
            return true;
    return extensions.isEmpty();
}

// getFileExtension includes the dot, so ".wav" is compared with ".wav"; the comparison is exact,
// so case counts.
bool hasExtension (const juce::File& file, const juce::StringArray& extensions)
{
    for (const auto& extension : extensions)
        if (file.getFileExtension() == withDot (extension))
            return true;
    return false;
}
} // namespace

// {"wav", "aiff"} gives "*.wav;*.aiff", {} gives "*.*", and {"", "wav"} gives "*.*;*.wav".
juce::String FileChooserWindow::wildcardOf (const juce::StringArray& extensions)
{
    juce::String wildcard;
    if (extensions.isEmpty())
        wildcard = "*.*";

    for (const auto& entry : extensions)
    {
        const auto extension = withDot (entry);
        const auto pattern = extension == "." ? juce::String ("*.*") : "*" + extension;
        wildcard = wildcard.isEmpty() ? pattern : wildcard + ";" + pattern;
    }
    return wildcard;
}

juce::String FileChooserWindow::displayNameOf (const FileFilterInfo& info)
{
    const auto wildcard = wildcardOf (info.extensions);
    // Description "Audio" with {"wav"} gives "Audio (*.wav)"; with an empty description it is
    // "*.wav" alone.
    return info.description.isEmpty() ? wildcard : info.description + " (" + wildcard + ")";
}

// canSelectDirectories is always added, so folders can be picked and chooseSelectedFile can step
// into them.
FileChooserWindow::FileChooserWindow (std::vector<FileFilterInfo> filterInfos, int browserFlags,
                                      const juce::File& initialFile, std::function<void (juce::File)> onFileChosenToUse,
                                      juce::LookAndFeel& browserLook, bool embeddedInPage, bool withoutCancel)
    : browser (std::make_unique<juce::FileBrowserComponent> (
          browserFlags | juce::FileBrowserComponent::canSelectDirectories, initialFile, nullptr, nullptr)),
      filterBox (std::make_unique<juce::ComboBox>()), onFileChosen (requireCallback (std::move (onFileChosenToUse))),
      newFolderDialogue ([this] (juce::String name) { return createNewFolder (std::move (name)); }),
      embedded (embeddedInPage)
{
    browser->setLookAndFeel (&browserLook);
    addAndMakeVisible (*browser);
    addAndMakeVisible (*filterBox);

    // The browser keeps a pointer to the selected filter: the list must never move once filled.
    filters.reserve (filterInfos.size());
    // Combo box item IDs start at 1 because 0 means nothing is selected; selectedFilter subtracts
    // 1 to get the index.
    for (const auto& info : filterInfos)
    {
        const auto name = displayNameOf (info);
        filters.push_back ({ info.extensions, info.description,
                             juce::WildcardFileFilter (wildcardOf (info.extensions), "*.*", name) });
        filterBox->addItem (name, static_cast<int> (filters.size()));
    }
    if (!filters.empty())
    {
        browser->setFileFilter (&filters.front().filter);
        // The notification is asynchronous, so it arrives after the listener below is attached,
        // and comboBoxChanged sets the same first filter again.
        filterBox->setSelectedId (1, juce::sendNotificationAsync);
    }
    filterBox->addListener (this);

    // When both flags are set, saving wins, and only saving gets a New Folder button.
    const bool saving = (browserFlags & juce::FileBrowserComponent::saveMode) != 0;
    const bool opening = (browserFlags & juce::FileBrowserComponent::openMode) != 0;
    okButton = std::make_unique<juce::TextButton> (saving ? TRANS ("Save") : opening ? TRANS ("Open") : TRANS ("Ok"));
    okButton->setName ("okButton");
    if (!withoutCancel)
    {
        cancelButton = std::make_unique<juce::TextButton> (TRANS ("Cancel"));
        cancelButton->setName ("cancelButton");
    }
    if (saving)
    {
        newFolderButton = std::make_unique<juce::TextButton> (TRANS ("New Folder"));
        newFolderButton->setName ("newFolderButton");
    }
    // Buttons that were not created are null in this list and are skipped.
    for (auto* button : { okButton.get(), cancelButton.get(), newFolderButton.get() })
    {
        if (button == nullptr)
            continue;
        addAndMakeVisible (*button);
        button->addListener (this);
    }
    // A click on the action button must not take the focus from the file name box: losing it, the framework's
    // browser replaces a typed path with the file selected in the list, and that file would open instead.
    okButton->setWantsKeyboardFocus (false);

    // Both panels start hidden; errorBox broadcasts a change when it is answered.
    addChildComponent (newFolderDialogue, newFolderDialogueDepth);
    addChildComponent (errorBox, errorBoxDepth);
    errorBox.addChangeListener (this);
}

// The borrowed look and feel is detached here, so that no component keeps a pointer to it.
FileChooserWindow::~FileChooserWindow()
{
    setLookAndFeel (nullptr);
    browser->setLookAndFeel (nullptr);
}

void FileChooserWindow::paint (juce::Graphics& g)
{
    fillBackground (g);

    // Embedded, the box fills the component and is never smaller than 500×400. Otherwise it is a
    // fixed 500×400, centred: in an 800×600 window it sits at (150, 100).
    const int w = embedded ? std::max (getWidth(), boxWidth) : boxWidth;
    const int h = embedded ? std::max (getHeight(), boxHeight) : boxHeight;
    const juce::Rectangle<int> box ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
    g.setGradientFill (juce::ColourGradient (HousePalette::overlayBoxStart, box.getTopLeft().toFloat(),
                                             HousePalette::overlayBoxEnd, box.getBottomRight().toFloat(), true));
    g.fillRect (box);
}

void FileChooserWindow::resized()
{
    const int w = embedded ? std::max (getWidth(), boxWidth) : boxWidth;
    const int h = embedded ? std::max (getHeight(), boxHeight) : boxHeight;
    const int x = (getWidth() - w) / 2;
    const int y = (getHeight() - h) / 2;

    // A 20-pixel margin, with 110 pixels kept free at the bottom for the filter box row and the
    // button row.
    browser->setBounds (x + 20, y + 20, w - 40, h - 110);
    filterBox->setBounds (x + 40, y + h - 85, w - 80, 22);
    if (cancelButton != nullptr)
        cancelButton->setBounds (x + w - 170, y + h - 40, 60, 25);
    okButton->setBounds (x + w - 100, y + h - 40, 60, 25);
    if (newFolderButton != nullptr)
        newFolderButton->setBounds (x + 40, y + h - 40, 100, 25);

    // A panel open over the chooser keeps covering it.
    for (auto* panel : { static_cast<BlurBackgroundComponent*> (&newFolderDialogue),
                         static_cast<BlurBackgroundComponent*> (&errorBox) })
        if (panel->isVisible())
            panel->setBounds (getLocalBounds());
}

void FileChooserWindow::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
    {
        chooseSelectedFile();
    }
    else if (button == cancelButton.get())
    {
        close();
    }
    else if (button == newFolderButton.get())
    {
        // New Folder works only while the browser shows an existing folder; the name box is
        // cleared before each showing.
        const auto& root = browser->getRoot();
        if (root.getFullPathName().isNotEmpty() && root.isDirectory())
        {
            newFolderDialogue.nameEditor.setText ({}, true);
            newFolderDialogue.show();
        }
    }
}

void FileChooserWindow::comboBoxChanged (juce::ComboBox* box)
{
    if (box != filterBox.get())
        return;
    if (const auto* data = selectedFilter())
        browser->setFileFilter (&data->filter);
}

const FileChooserWindow::FileFilerData* FileChooserWindow::selectedFilter() const
{
    // With nothing selected, getSelectedId is 0 and the index is -1, which gives nullptr.
    const auto index = filterBox->getSelectedId() - 1;
    if (index < 0 || index >= static_cast<int> (filters.size()))
        return nullptr;
    return &filters[static_cast<size_t> (index)];
}

void FileChooserWindow::chooseSelectedFile()
{
    // Nothing is selected, for instance in an empty folder, so the click does nothing.
    if (browser->getNumSelectedFiles() == 0)
        return;

    auto file = browser->getSelectedFile (0);
    // A chosen folder is entered, never delivered.
    if (file.getFullPathName().isNotEmpty() && file.isDirectory())
    {
        browser->setRoot (file);
        return;
    }

    if (!browser->isSaveMode())
    {
        // What the browser lists is what opens: its wildcards ignore case, so TAKE.WAV is listed under *.wav
        // and must open as it is. Nothing is appended to a name that is to be read.
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            deliver (file);
        return;
    }

    // A new file gets the selected filter's first extension unless it already has one of the filter's.
    const auto* data = selectedFilter();
    if (data != nullptr && !acceptsAnyFile (data->extensions) && !hasExtension (file, data->extensions))
    {
        // Saving "take" under the filter {"wav"} gives "take.wav". If that name is an existing
        // folder, the browser steps into it instead.
        file = juce::File (file.getFullPathName() + withDot (data->extensions[0]));
        if (file.isDirectory())
        {
            browser->setRoot (file);
            return;
        }
    }

    // An existing file needs a yes before delivery; a new name is delivered at once.
    if (file.existsAsFile())
        askBeforeReplacing (file);
    else
        deliver (file);
}

void FileChooserWindow::askBeforeReplacing (const juce::File& file)
{
    // The file is kept so that changeListenerCallback can act on the answer. Setting result to
    // false first means closing the box without a yes never replaces the file.
    fileToReplace = file;
    errorBox.message = "\"" + file.getFileName() + TRANS ("\" already exists. Do you want to replace it?");
    errorBox.result = false;
    errorBox.yesButton.setVisible (true);
    errorBox.noButton.setVisible (true);
    errorBox.okButton.setVisible (false);
    errorBox.minimumWidth = noticeWidth;
    errorBox.minimumHeight = noticeHeight;
    errorBox.show();
}

void FileChooserWindow::showNotice (const juce::String& text)
{
    // The notice is not a replace question; clearing fileToReplace keeps its closing from
    // delivering a file.
    fileToReplace.reset();
    errorBox.message = text;
    errorBox.okButton.setVisible (true);
    errorBox.yesButton.setVisible (false);
    errorBox.noButton.setVisible (false);
    errorBox.minimumWidth = noticeWidth;
    errorBox.minimumHeight = noticeHeight;
    errorBox.show();
}

void FileChooserWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only an answer to a pending replace question counts.
    if (source != &errorBox || !fileToReplace.has_value())
        return;

    const auto file = *fileToReplace;
    // Cleared before deliver, because deliver may close or delete the chooser, and a second
    // broadcast must not deliver the file again.
    fileToReplace.reset();
    if (errorBox.result)
        deliver (file);
}

void FileChooserWindow::deliver (const juce::File& file)
{
    // The owner may delete the chooser from its callback.
    const juce::Component::SafePointer<FileChooserWindow> self (this);
    onFileChosen (file);
    // Embedded, the chooser stays open for further choices.
    if (self != nullptr && !embedded)
        close();
}

bool FileChooserWindow::createNewFolder (juce::String name)
{
    // "  Takes " becomes "Takes"; a name that is empty after trimming is refused without a notice.
    // Returning false keeps the dialogue open.
    name = name.trim();
    if (name.isEmpty())
        return false;

    // The name is one folder inside the one shown: a separator, "." or ".." would make getChildFile walk
    // elsewhere and create every missing parent on the way. (A juce::String cannot hold a NUL.)
    if (name.containsChar (juce::File::getSeparatorChar()) || name == "." || name == "..")
    {
        showNotice (TRANS ("A folder name cannot contain \"/\" or be \".\" or \"..\"."));
        return false;
    }

    // createDirectory also succeeds when the folder already exists, so the name is accepted then
    // too.
    const auto result = browser->getRoot().getChildFile (name).createDirectory();
    if (result.failed())
    {
        showNotice (result.getErrorMessage());
        return false;
    }

    // Rereads the folder so that the new one is listed.
    browser->refresh();
    return true;
}

} // namespace kolu
