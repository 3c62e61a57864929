#pragma once

#include "ProgramProcess.h"
#include "VirtualDisplay.h"
#include "WindowLayout.h"

#include <memory>
#include <vector>

namespace kolu::test
{

/** One start of the built program on a virtual display of its own, with its home, settings and temporary
    folders in a scratch folder, and the test's hands on its window: clicks and typing at the controls' places,
    reading states from the screen and the settings file. */
class ProgramSession
{
public:
    /** Starts the program with the arguments given. */
    ProgramSession (const juce::File& scratch, int screenWidth, int screenHeight,
                    const std::vector<std::string>& arguments = {});
    ~ProgramSession();

    /** Waits for the window and for the import step to widen it. */
    bool waitForWindow();
    /** Asks the window to close and waits for the program to end; its exit status. */
    std::optional<int> close();

    juce::Point<int> at (juce::Point<int> inWindow) const { return windowArea.getPosition() + inWindow; }
    void click (juce::Point<int> inWindow) { display.click (at (inWindow)); }
    /** Clicks into a file name box and replaces its text. */
    void typeInto (juce::Point<int> box, const juce::String& text);

    /** Types the path into the import chooser and opens it. */
    void importFile (const juce::File& file);
    /** Picks the preset in the preset box's menu; true once the program stored it as the current preset.
        `whileMenuIsOpen` is called with the menu's area on the screen while the item is highlighted. */
    bool pickPreset (const juce::String& name,
                     const std::function<void (juce::Rectangle<int> menu)>& whileMenuIsOpen = {});
    bool pickPresetOnce (const juce::String& name, int restMs,
                         const std::function<void (juce::Rectangle<int> menu)>& whileMenuIsOpen);
    /** Types the path into the export chooser and saves. */
    void saveAs (const juce::File& destination);

    bool isTabUnlocked (int index) const;
    bool isShowing (const juce::Rectangle<int>& area, const juce::Image& look) const;
    bool isNoticeShowing() const { return isShowing (layout.noticeOkArea, layout.noticeOkLook); }
    bool isExportNoticeShowing() const { return isShowing (layout.exportNoticeOkArea, layout.exportNoticeOkLook); }
    bool isUseValuesShowing() const { return isShowing (layout.useValuesArea, layout.useValuesLook); }
    std::vector<Window> viewableWindows() const;

    /** Saves a grab of the window as a PNG when the run was asked for screenshots (KOLU_PROGRAM_SCREENSHOTS). */
    void screenshot (const juce::String& name) const { screenshot (name, windowArea); }
    /** The same for an area of the screen, for a step that opens a window of its own (a menu). */
    void screenshot (const juce::String& name, juce::Rectangle<int> area) const;

    juce::File scratch, home, config, temporary;
    VirtualDisplay display;
    WindowLayout layout;
    std::unique_ptr<ProgramProcess> program;
    Window window = 0;
    juce::Rectangle<int> windowArea;
};

} // namespace kolu::test
