#include "display/DraggableIcon.h"

#include "ViewsArtwork.h"

namespace kolu
{

juce::Path DraggableIcon::makeFileIcon()
{
    juce::Path icon;
    icon.loadPathFromData (ViewsArtwork::file_icon_path, static_cast<size_t> (ViewsArtwork::file_icon_pathSize));
    return icon;
}

DraggableIcon::DraggableIcon()
{
    setPath (makeFileIcon());
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Drawables let clicks through by default; this one is pressed to start the drag.
    setInterceptsMouseClicks (true, false);
}

DraggableIcon::~DraggableIcon() = default;

bool DraggableIcon::hasFileToOffer() const
{
    return juce::File::isAbsolutePath (filePath) && juce::File (filePath).existsAsFile();
}

bool DraggableIcon::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                          juce::StringArray& files, bool& canMoveFiles)
{
    if (!hasFileToOffer())
        return false;

    // The file goes out as a percent-encoded file:// URI: the X11 drag source would put "file://" in front of
    // a bare path without encoding it, so a name with a space or '#' would arrive as another name.
    files.add (juce::URL (juce::File (filePath)).toString (false));
    canMoveFiles = false;
    return true;
}

void DraggableIcon::mouseDown (const juce::MouseEvent& event)
{
    if (!hasFileToOffer())
        return;

    startDragging (dragDescription, this, juce::ScaledImage(), false, nullptr, &event.source);
}

} // namespace kolu
