#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** A file icon from which the user drags the finished file out of the program; the system copies it and
    the program keeps its own. Nothing is dragged while `filePath` names no existing file. */
class DraggableIcon : public juce::DragAndDropContainer, public juce::DrawablePath
{
public:
    DraggableIcon();
    ~DraggableIcon() override;

    /** True when `filePath` is an absolute path of an existing file. [message thread] */
    bool hasFileToOffer() const;

    /** Offers the file to the system as a copy, or nothing when there is none. While a drag from this
        icon runs, the icon hands the file to the system itself and answers nothing. [message thread] */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

    /** Starts the drag; an owner may forward its own mouse-down here. [message thread] */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The outline of the icon, a page with its top-right corner folded. [any thread] */
    static juce::Path makeFileIcon();

    juce::String filePath;

    static constexpr const char* dragDescription = "Normalised wav file";

private:
    /** Follows the pointer during a drag from this icon, whichever component took the press, and hands
        the file to the system the first time the pointer is outside every window of the program. */
    struct ExternalHandOff : juce::MouseListener
    {
        explicit ExternalHandOff (DraggableIcon& iconToHandOff) : icon (iconToHandOff) {}
        ~ExternalHandOff() override { stopFollowing(); }

        void startFollowing();
        void stopFollowing();
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent&) override { stopFollowing(); }

        DraggableIcon& icon;
        bool following = false;
        bool handedOff = false;
    };

    bool isDraggingFromHere() const;
    juce::String fileUri() const;
    void handOffToTheSystem();

    ExternalHandOff handOff{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableIcon)
};

} // namespace kolu
