#pragma once

#include "panels/ErrorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <exception>
#include <functional>
#include <memory>

namespace kolu
{

/** The program's only window: shows the workflow, or the error panel once an error reached it. */
class MainWindow : public juce::DocumentWindow
{
public:
    /** Builds the content with `makeContent` (the workflow when empty) and shows the window. [message thread] */
    explicit MainWindow (const juce::String& name, std::function<std::unique_ptr<juce::Component>()> makeContent = {});
    ~MainWindow() override;

    /** Replaces the content with the error panel showing the error's text (a null error: an unknown one);
        a later error only replaces the text. [message thread] */
    void errorOccurred (const std::exception* error);

    void closeButtonPressed() override;
    /** Follows the content's width around the window's centre, kept on the display's usable area. [message thread] */
    void childBoundsChanged (juce::Component* child) override;
    /** Each move or resize tells the window manager the window's limits again: the framework's own move or resize
        of the native window leaves only its position and size in the size hints. [message thread] */
    void resized() override;
    void moved() override;
    /** Each native window the framework makes for this one (again when the title bar or resizing changes) gets the
        program's icon, which the window manager shows in its title bar and task switcher. [message thread] */
    void parentHierarchyChanged() override;

    bool isShowingError() const noexcept { return getContentComponent() == &errorWindow; }
    const juce::String& getErrorMessage() const noexcept { return errorWindow.message; }

private:
    void keepOnScreen (int centreX);
    void activated (const std::function<std::unique_ptr<juce::Component>()>& makeContent);

    // Drawn once: the native window is made again whenever its title bar or style changes.
    const juce::Image icon;
    // Shown as non-owned content: the window must never delete a member.
    ErrorWindow errorWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace kolu
