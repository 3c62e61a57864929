/*
 * Exercises FileChooserWindow through the Chooser fixture. The fixture puts a chooser over a fresh
 * temporary folder inside a 600 x 500 owner and records every file the chooser hands back. A test
 * types a name into the browser and presses the action button, then checks what was handed back,
 * where the browser went, or which notice appeared. Covered are filter naming, button captions by
 * mode, opening, and saving with an added extension. Also covered are the replace question shown
 * through errorBox, the layout for embedded and free-standing windows, and the new-folder dialogue
 * with its refusals.
 */
#include "chooser/FileChooserWindow.h"
#include "chooser/TemporaryFolder.h"
#include "look/LookAndFeelOstra.h"
#include "support/Interaction.h"

#include <gtest/gtest.h>

#include <optional>

namespace kolu::file_chooser_window_test
{
namespace
{
constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

// A single filter for the wav extension, used as the default list.
const std::vector<FileFilterInfo> waveOnly{ { { "wav" }, "WAV files" } };

/** A chooser over a temporary folder, inside an owner, recording what it hands back. */
class Chooser
{
public:
    // The member initialiser uses folder, look and chosen. Members are built in declaration order
    // and chooser is declared last, so all of these exist before the chooser's constructor runs.
    Chooser (int flags, std::vector<FileFilterInfo> filters = waveOnly, bool embedded = true)
        : chooser (
              std::move (filters), flags, folder.folder, [this] (juce::File f) { chosen.push_back (f); }, look,
              embedded, false)
    {
        owner.setSize (600, 500);
        owner.addAndMakeVisible (chooser);
        chooser.setBounds (owner.getLocalBounds());
    }

    /** Types a name into the browser's file box and presses the action button. */
    void choose (const juce::String& name)
    {
        // ASSERT_TRUE inside this void helper only returns from the helper, so the calling test
        // goes on after a failed click.
        chooser.browser->setFileName (name);
        ASSERT_TRUE (test::click (*chooser.okButton));
    }

    test::TemporaryFolder folder;
    LookAndFeelOstra look;
    juce::Component owner;
    std::vector<juce::File> chosen;
    FileChooserWindow chooser;
};

TEST (FileChooserWindow, NamesEachFilterByItsDescriptionAndWildcard)
{
    struct Case
    {
        FileFilterInfo info;
        const char* name;
    };
    // The description comes first, with the wildcards joined by ';' in brackets after it. A
    // leading dot is dropped (".aiff" becomes "*.aiff"). An empty extension, "." or an empty
    // extension list gives "*.*", and with no description only the wildcards are shown.
    const Case cases[] = {
        { { { "wav", "wave" }, "Wave" }, "Wave (*.wav;*.wave)" },
        { { { "wav", ".aiff" }, "" }, "*.wav;*.aiff" },
        { { {}, "" }, "*.*" },
        { { {}, "Everything" }, "Everything (*.*)" },
        { { { "." }, "" }, "*.*" },
        { { { "", "wav" }, "" }, "*.*;*.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileChooserWindow::displayNameOf (c.info), c.name);

    // Item ids are one above the filter's index (the second filter gets id 2), and the first
    // filter starts selected.
    Chooser open (openFlags, { cases[0].info, cases[2].info });
    ASSERT_EQ (open.chooser.filterBox->getNumItems(), 2);
    EXPECT_EQ (open.chooser.filterBox->getItemText (0), "Wave (*.wav;*.wave)");
    EXPECT_EQ (open.chooser.filterBox->getItemId (1), 2);
    EXPECT_EQ (open.chooser.filterBox->getSelectedId(), 1);
    // "a.WAVE" matches the "*.wave" wildcard even though the case differs.
    EXPECT_TRUE (open.chooser.getFilters()[0].filter.isFileSuitable (open.folder.folder.getChildFile ("a.WAVE")))
        << "the browser's wildcards ignore case";
}

TEST (FileChooserWindow, CaptionsItsButtonsByMode)
{
    // Open mode has no New Folder button, so that pointer stays null, while Cancel is always made.
    Chooser open (openFlags);
    EXPECT_EQ (open.chooser.okButton->getButtonText(), "Open");
    EXPECT_EQ (open.chooser.newFolderButton, nullptr);
    ASSERT_NE (open.chooser.cancelButton, nullptr);
    EXPECT_EQ (open.chooser.cancelButton->getButtonText(), "Cancel");

    Chooser save (saveFlags);
    EXPECT_EQ (save.chooser.okButton->getButtonText(), "Save");
    ASSERT_NE (save.chooser.newFolderButton, nullptr);
    EXPECT_EQ (save.chooser.newFolderButton->getButtonText(), "New Folder");
}

TEST (FileChooserWindow, OpensWhatItListsWhateverTheCaseOfItsExtension)
{
    struct Case
    {
        const char* typed;
        const char* existing;
        std::optional<const char*> handedBack;
    };
    // Existing files are handed back under their exact name whatever the case of the extension. A
    // missing file is never handed back, with or without an extension.
    const Case cases[] = {
        { "take.wav", "take.wav", "take.wav" }, { "TAKE.WAV", "TAKE.WAV", "TAKE.WAV" },
        { "Song.Wav", "Song.Wav", "Song.Wav" }, { "missing.wav", nullptr, std::nullopt },
        { "missing", nullptr, std::nullopt },
    };
    for (const auto& c : cases)
    {
        Chooser open (openFlags);
        if (c.existing != nullptr)
            open.folder.addFile (c.existing);
        open.choose (c.typed);
        if (c.handedBack.has_value())
        {
            ASSERT_EQ (open.chosen.size(), 1u) << c.typed;
            EXPECT_EQ (open.chosen[0], open.folder.folder.getChildFile (*c.handedBack)) << c.typed;
        }
        else
        {
            EXPECT_TRUE (open.chosen.empty()) << c.typed;
        }
    }
}

TEST (FileChooserWindow, EntersAFolderInsteadOfChoosingIt)
{
    // Typing the name of a folder moves the browser into it, and nothing is handed back.
    Chooser open (openFlags);
    const auto sub = open.folder.folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    open.choose ("sub");
    EXPECT_TRUE (open.chosen.empty());
    EXPECT_EQ (open.chooser.browser->getRoot(), sub);
}

TEST (FileChooserWindow, SavesWithTheFiltersExtensionWhereTheNameHasNone)
{
    struct Case
    {
        std::vector<FileFilterInfo> filters;
        const char* typed;
        const char* handedBack;
    };
    // The filter's extension is appended unless the typed name already ends in it with the same
    // case. So "take.WAV" becomes "take.WAV.wav" and "song.mp3" becomes "song.mp3.wav". An empty
    // or "." extension, one empty extension among others, or no filters at all leave the typed
    // name as it is.
    const Case cases[] = {
        { waveOnly, "take", "take.wav" },
        { waveOnly, "take.wav", "take.wav" },
        { waveOnly, "take.WAV", "take.WAV.wav" },
        { waveOnly, "song.mp3", "song.mp3.wav" },
        { { { { "" }, "Any" } }, "song.mp3", "song.mp3" },
        { { { { "." }, "Any" } }, "song.mp3", "song.mp3" },
        { { { { "aiff", "" }, "" } }, "song", "song" },
        { {}, "song.mp3", "song.mp3" },
    };
    for (const auto& c : cases)
    {
        Chooser save (saveFlags, c.filters);
        save.choose (c.typed);
        ASSERT_EQ (save.chosen.size(), 1u) << c.typed;
        EXPECT_EQ (save.chosen[0], save.folder.folder.getChildFile (c.handedBack)) << c.typed;
    }
}

TEST (FileChooserWindow, AsksBeforeReplacingAnExistingFileAndSavesOnlyOnYes)
{
    // Typing "take" resolves to "take.wav" through the appended extension, and that file already
    // exists, so the chooser asks before handing it back.
    Chooser save (saveFlags);
    const auto existing = save.folder.addFile ("take.wav");

    save.choose ("take");
    EXPECT_TRUE (save.chosen.empty());
    auto& question = save.chooser.errorBox;
    ASSERT_TRUE (question.isVisible());
    EXPECT_TRUE (question.message.contains ("take.wav"));
    EXPECT_TRUE (question.yesButton.isVisible());
    EXPECT_TRUE (question.noButton.isVisible());
    EXPECT_FALSE (question.okButton.isVisible());

    ASSERT_TRUE (test::click (question.noButton));
    // What was chosen is read only after pending messages are delivered, so the answer to the
    // question has been acted on.
    test::deliverPendingMessages();
    EXPECT_TRUE (save.chosen.empty());
    EXPECT_FALSE (question.isVisible());

    save.choose ("take.wav");
    // This time the full name is typed, and Yes hands back the existing file.
    ASSERT_TRUE (test::click (question.yesButton));
    test::deliverPendingMessages();
    ASSERT_EQ (save.chosen.size(), 1u);
    EXPECT_EQ (save.chosen[0], existing);
    EXPECT_EQ (existing.loadFileAsString(), "take") << "the chooser itself never touches the file";
}

TEST (FileChooserWindow, WithAnEmptyFilterListOpensAnyFile)
{
    // With no filters, the filter box is empty and a file of any extension can be opened.
    Chooser open (openFlags, {});
    EXPECT_EQ (open.chooser.filterBox->getNumItems(), 0);
    open.folder.addFile ("song.mp3");
    open.choose ("song.mp3");
    ASSERT_EQ (open.chosen.size(), 1u);
    EXPECT_EQ (open.chosen[0].getFileName(), "song.mp3");
}

TEST (FileChooserWindow, ANonEmbeddedChooserClosesAfterAChoice)
{
    // The third argument false makes the chooser free-standing. It is made visible with show() and
    // hides itself once a file is handed back.
    Chooser open (openFlags, waveOnly, false);
    open.chooser.show();
    ASSERT_TRUE (open.chooser.isVisible());
    open.folder.addFile ("take.wav");
    open.choose ("take.wav");
    EXPECT_EQ (open.chosen.size(), 1u);
    EXPECT_FALSE (open.chooser.isVisible());
}

TEST (FileChooserWindow, RefusesEmptyCallbacks)
{
    LookAndFeelOstra look;
    // Empty callbacks are refused with std::invalid_argument, both by the chooser and by the
    // new-folder dialogue.
    EXPECT_THROW (FileChooserWindow (waveOnly, openFlags, {}, {}, look, true, true), std::invalid_argument);
    EXPECT_THROW (NewFolderInputDialogue ({}), std::invalid_argument);
}

TEST (FileChooserWindow, LaysOutABoxOfAtLeast500By400)
{
    struct Case
    {
        bool embedded;
        int width, height;
        juce::Rectangle<int> browser, okButton;
    };
    // The dialogue box is at least 500 x 400 and is centred, so at 400 x 300 it starts at (-50,
    // -50). The browser sits 20 pixels inside the box. The action button's left edge sits 100
    // pixels left of the box's right edge: -50 + 500 - 100 = 350. A free-standing chooser keeps
    // the 500 x 400 box even in 800 x 600, centred at (150, 100).
    const Case cases[] = {
        { true, 400, 300, { -30, -30, 460, 290 }, { 350, 310, 60, 25 } },
        { true, 800, 600, { 20, 20, 760, 490 }, { 700, 560, 60, 25 } },
        { false, 800, 600, { 170, 120, 460, 290 }, { 550, 460, 60, 25 } },
    };
    for (const auto& c : cases)
    {
        Chooser save (saveFlags, waveOnly, c.embedded);
        save.chooser.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (save.chooser.browser->getBounds(), c.browser) << c.width;
        EXPECT_EQ (save.chooser.okButton->getBounds(), c.okButton) << c.width;
        // Working back from the action button gives the box's left edge: 350 - 500 + 100 = -50 for
        // the small embedded case. New Folder sits 40 pixels right of that edge, and Cancel ends
        // 10 pixels left of the action button.
        const int x = c.okButton.getX() - (c.embedded ? std::max (c.width, 500) : 500) + 100;
        EXPECT_EQ (save.chooser.newFolderButton->getX(), x + 40) << c.width;
        EXPECT_EQ (save.chooser.cancelButton->getRight(), c.okButton.getX() - 10) << c.width;
    }
}

// Each test gets a fresh save-mode chooser. create goes through the New Folder button and the
// dialogue as a user would, checking along the way that the dialogue opened with an empty name
// box.
class NewFolder : public ::testing::Test
{
protected:
    /** Presses "New Folder", types the name and presses "Create". */
    void create (const juce::String& name)
    {
        ASSERT_TRUE (test::click (*save.chooser.newFolderButton));
        auto& dialogue = save.chooser.newFolderDialogue;
        ASSERT_TRUE (dialogue.isVisible());
        EXPECT_TRUE (dialogue.nameEditor.isEmpty()) << "the name box starts empty";
        dialogue.nameEditor.setText (name);
        ASSERT_TRUE (test::click (dialogue.createButton));
    }

    bool dialogueOpen() const { return save.chooser.newFolderDialogue.isVisible(); }
    bool noticeShown() const { return save.chooser.errorBox.isVisible(); }

    Chooser save{ saveFlags };
    const juce::File& root = save.folder.folder;
};

TEST_F (NewFolder, CreatesTheFolderAndClosesAlsoWhenItExists)
{
    create ("x");
    EXPECT_TRUE (root.getChildFile ("x").isDirectory());
    EXPECT_FALSE (dialogueOpen());

    // Creating a folder that already exists still closes the dialogue and shows no notice.
    create ("x");
    EXPECT_FALSE (dialogueOpen());
    EXPECT_FALSE (noticeShown());

    create ("  y  ");
    EXPECT_TRUE (root.getChildFile ("y").isDirectory()) << "the name is trimmed";
}

TEST_F (NewFolder, KeepsThePanelOpenWithoutANoticeForAnEmptyName)
{
    for (const char* name : { "", "   " })
    {
        create (name);
        EXPECT_TRUE (dialogueOpen()) << "'" << name << "'";
        EXPECT_FALSE (noticeShown()) << "'" << name << "'";
        // The dialogue is closed by hand so the next create starts again from the New Folder
        // button.
        save.chooser.newFolderDialogue.close();
    }
}

TEST_F (NewFolder, RefusesNamesThatReachOutsideTheFolderShown)
{
    const auto parent = root.getParentDirectory();
    // Path separators, an absolute path, "." and ".." are all refused. Each one shows an OK-only
    // notice of at least 300 x 200 and leaves the dialogue open. The checks after the loop show
    // that nothing was created inside or beside the folder.
    for (const char* name : { "../x", "a/b", "/x", ".", ".." })
    {
        create (name);
        EXPECT_TRUE (dialogueOpen()) << name;
        ASSERT_TRUE (noticeShown()) << name;
        EXPECT_TRUE (save.chooser.errorBox.okButton.isVisible()) << name;
        EXPECT_FALSE (save.chooser.errorBox.yesButton.isVisible()) << name;
        EXPECT_EQ (save.chooser.errorBox.minimumWidth, 300);
        EXPECT_EQ (save.chooser.errorBox.minimumHeight, 200);
        ASSERT_TRUE (test::click (save.chooser.errorBox.okButton));
        save.chooser.newFolderDialogue.close();
    }
    EXPECT_FALSE (parent.getChildFile ("x").exists());
    EXPECT_FALSE (root.getChildFile ("a").exists());
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (NewFolder, ShowsTheSystemsErrorWhenTheFolderCannotBeMade)
{
    // A plain file already holds the name, so creating the folder fails. The notice then carries a
    // non-empty message from the system.
    save.folder.addFile ("taken");
    create ("taken");
    EXPECT_TRUE (dialogueOpen());
    ASSERT_TRUE (noticeShown());
    EXPECT_FALSE (save.chooser.errorBox.message.isEmpty());
    EXPECT_TRUE (root.getChildFile ("taken").existsAsFile()) << "the file is untouched";
}
} // namespace
} // namespace kolu::file_chooser_window_test
