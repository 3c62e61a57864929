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
    // The framework's own hand-off deletes its drag image inside that image's mouse handler and then
    // goes on using it; during a drag from here the hand-off below is used instead.
    if (!hasFileToOffer() || isDraggingFromHere())
        return false;

    files.add (fileUri());
    canMoveFiles = false;
    return true;
}

juce::String DraggableIcon::fileUri() const
{
    // The file goes out as a percent-encoded file:// URI: the X11 drag source would put "file://" in front of
    // a bare path without encoding it, so a name with a space or '#' would arrive as another name.
    return juce::URL (juce::File (filePath)).toString (false);
}

void DraggableIcon::mouseDown (const juce::MouseEvent& event)
{
    if (!hasFileToOffer())
        return;

    startDragging (dragDescription, this, juce::ScaledImage(), false, nullptr, &event.source);
    if (isDraggingFromHere())
        handOff.startFollowing();
}

bool DraggableIcon::isDraggingFromHere() const
{
    return isDragAndDropActive() && getCurrentDragDescription().toString() == dragDescription;
}

void DraggableIcon::handOffToTheSystem()
{
    if (!hasFileToOffer())
        return;

    // Started from the message loop rather than inside the mouse handler, as the system drag takes
    // over the pointer; by then the icon may be gone. The program keeps its own file: a copy goes out.
    juce::MessageManager::callAsync (
        [icon = juce::Component::SafePointer<DraggableIcon> (this), files = juce::StringArray (fileUri())]
        {
            if (icon != nullptr)
                juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, icon.getComponent());
        });
}

void DraggableIcon::ExternalHandOff::startFollowing()
{
    handedOff = false;
    if (!following)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    following = true;
}

void DraggableIcon::ExternalHandOff::stopFollowing()
{
    if (following)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    following = false;
}

void DraggableIcon::ExternalHandOff::mouseDrag (const juce::MouseEvent& event)
{
    if (handedOff || !event.mods.isAnyMouseButtonDown() || !icon.isDraggingFromHere())
        return;
    if (juce::Desktop::getInstance().findComponentAt (event.getScreenPosition()) != nullptr)
        return;
    handedOff = true;
    stopFollowing();
    icon.handOffToTheSystem();
}

} // namespace kolu
