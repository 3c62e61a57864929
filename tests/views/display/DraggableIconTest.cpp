/*
 * Checks DraggableIcon. With filePath set, shouldDropFilesWhenDraggedExternally offers that file
 * to an external drag as one file URL, and hasFileToOffer agrees with it. The icon's path is also
 * checked for its page shape and drag cursor. A TemporaryFolder supplies a real file, deleted with
 * its folder when the test ends.
 */
#include "display/DraggableIcon.h"
#include "chooser/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace kolu::draggable_icon_test
{
namespace
{
TEST (DraggableIcon, OffersOnlyAFileThatExistsAndOnlyAsACopy)
{
    test::TemporaryFolder folder;
    const auto existing = folder.addFile ("normalised take #1.wav");
    struct Case
    {
        juce::String path;
        bool offered;
        const char* label;
    };
    // Only an absolute path to an existing file is offered; an empty path, a missing file or a
    // folder is not.
    const Case cases[] = {
        { {}, false, "empty" },
        { folder.folder.getChildFile ("gone.wav").getFullPathName(), false, "missing" },
        { folder.folder.getFullPathName(), false, "a folder" },
        { "normalised.wav", false, "not an absolute path" },
        { existing.getFullPathName(), true, "existing" },
    };
    for (const auto& c : cases)
    {
        DraggableIcon icon;
        icon.filePath = c.path;
        juce::StringArray files;
        // Starts true, so the test sees the icon set it to false.
        bool canMove = true;
        const juce::DragAndDropTarget::SourceDetails details ("Normalised wav file", &icon, {});
        EXPECT_EQ (icon.shouldDropFilesWhenDraggedExternally (details, files, canMove), c.offered) << c.label;
        EXPECT_EQ (files.size(), c.offered ? 1 : 0) << c.label;
        if (c.offered)
        {
            EXPECT_TRUE (files[0].startsWith ("file:///")) << files[0];
            // Spaces and # are percent-encoded, and the URL converts back to the very same file.
            EXPECT_TRUE (files[0].endsWith ("/normalised%20take%20%231.wav")) << files[0];
            EXPECT_EQ (juce::URL (files[0]).getLocalFile(), existing);
            EXPECT_FALSE (canMove) << "the program keeps its own file";
        }
        EXPECT_EQ (icon.hasFileToOffer(), c.offered) << c.label;
    }
}

TEST (DraggableIcon, IsAPageWithAFoldedCorner)
{
    DraggableIcon icon;
    const auto bounds = icon.getPath().getBounds();
    EXPECT_NEAR (bounds.getWidth(), 22.6f, 0.01f);
    EXPECT_NEAR (bounds.getHeight(), 29.3f, 0.01f);
    EXPECT_TRUE (icon.getPath().contains (5.0f, 20.0f));
    EXPECT_FALSE (icon.getPath().contains (21.0f, 1.0f)) << "the corner is folded away";
    EXPECT_EQ (icon.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}
} // namespace
} // namespace kolu::draggable_icon_test
