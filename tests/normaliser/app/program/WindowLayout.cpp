/*
 * Builds a MainComponent in the test process at the program's size and reads where its controls
 * sit. Because the twin's coordinates match the program window's, the centres read here are points
 * to click in the real window. Dialogue and notice buttons are given their full-size bounds and
 * are snapshotted, so looksLike can later check a screen grab against them pixel by pixel.
 * isVeiled decides, from one pixel, whether a tab is locked.
 */
#include "WindowLayout.h"

#include "MainComponent.h"

namespace kolu::test
{
namespace
{
juce::Rectangle<int> areaIn (juce::Component& root, juce::Component& child)
{
    // Converts the child's own bounds into the root's coordinates, however deeply the child is
    // nested.
    return root.getLocalArea (&child, child.getLocalBounds());
}

juce::TextEditor& fileNameBoxOf (FileChooserWindow& chooser)
{
    // The first TextEditor among the browser's direct children is taken as the file name box.
    for (auto* child : chooser.browser->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return *editor;
    throw std::runtime_error ("the file browser has no file name box");
}

juce::Image lookOf (juce::Component& component)
{
    // Hidden dialogue buttons are made visible first, so the snapshot holds their drawing. The
    // snapshot includes children at scale 1, so one snapshot pixel matches one screen pixel.
    component.setVisible (true);
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}
} // namespace

WindowLayout::WindowLayout (const juce::File& scratch)
{
    MainComponent twin (scratch.getChildFile ("twin-settings.xml"), scratch);
    // No worker: entering a tab must not start work in the twin.
    twin.worker.reset();
    // Only the width is fixed here. The stored width and height are read back after setSize, so
    // any size the component imposes on itself is kept.
    twin.setSize (1000, twin.initialHeight);
    width = twin.getWidth();
    height = twin.getHeight();

    auto& bar = twin.tabs.getTabbedButtonBar();
    for (int i = 0; i < 5; ++i)
    {
        const auto area = areaIn (twin, *bar.getTabButton (i));
        tab[i] = area.getCentre();
        // The probe sits 4 px in from the left edge and 4 px up from the bottom of each tab
        // button.
        tabVeilProbe[i] = area.getTopLeft() + juce::Point<int> (4, area.getHeight() - 4);
    }

    twin.tabs.setCurrentTabIndex (0);
    auto& importChooser = *twin.importPage->chooser;
    importFileName = areaIn (twin, fileNameBoxOf (importChooser)).getCentre();
    importOpen = areaIn (twin, *importChooser.okButton).getCentre();

    presetBox = areaIn (twin, twin.presetOverview->presetBox).getCentre();
    for (int i = 0; i < twin.presetOverview->presetBox.getNumItems(); ++i)
        presetNames.add (twin.presetOverview->presetBox.getItemText (i));

    // The dialogue box is given the whole area, so its OK button is placed where the program shows
    // it.
    twin.dialogueBox.setBounds (twin.getLocalBounds());
    noticeOkArea = areaIn (twin, twin.dialogueBox.okButton);
    noticeOk = noticeOkArea.getCentre();
    noticeOkLook = lookOf (twin.dialogueBox.okButton);

    // The export tab is selected and the page is given file locations before its chooser and
    // notice are read.
    twin.tabs.setCurrentTabIndex (4);
    twin.exportPage.setFileLocations (scratch.getChildFile ("twin.wav"), scratch.getChildFile ("twin-out.wav"));
    auto& exportChooser = *twin.exportPage.chooser;
    exportFileName = areaIn (twin, fileNameBoxOf (exportChooser)).getCentre();
    exportSave = areaIn (twin, *exportChooser.okButton).getCentre();
    exportChooser.errorBox.setBounds (exportChooser.getLocalBounds());
    replaceYes = areaIn (twin, exportChooser.errorBox.yesButton).getCentre();
    twin.exportPage.notice.setBounds (twin.exportPage.getLocalBounds());
    exportNoticeOkArea = areaIn (twin, twin.exportPage.notice.okButton);
    exportNoticeOk = exportNoticeOkArea.getCentre();
    exportNoticeOkLook = lookOf (twin.exportPage.notice.okButton);

    twin.tabs.setCurrentTabIndex (3);
    // The search view is swapped into the viewport and resized() lays it out so its button can be
    // placed. Afterwards the result view is put back.
    twin.resultViewport.setViewedComponent (&twin.searchView, false);
    twin.resized();
    useValuesArea = areaIn (twin, twin.searchView.useValuesButton);
    useValues = useValuesArea.getCentre();
    useValuesLook = lookOf (twin.searchView.useValuesButton);
    twin.resultViewport.setViewedComponent (&twin.resultView, false);
}

bool looksLike (const juce::Image& grabbed, const juce::Image& look)
{
    // A grab of a different size never matches. The caller must grab exactly the stored area.
    if (grabbed.getWidth() != look.getWidth() || grabbed.getHeight() != look.getHeight())
        return false;
    int compared = 0, alike = 0;
    for (int y = 0; y < look.getHeight(); ++y)
        for (int x = 0; x < look.getWidth(); ++x)
        {
            const auto expected = look.getPixelAt (x, y);
            if (expected.getAlpha() < 255)
                continue; // rounded corners show whatever is behind them
            const auto seen = grabbed.getPixelAt (x, y);
            ++compared;
            const int difference = std::abs (expected.getRed() - seen.getRed()) +
                                   std::abs (expected.getGreen() - seen.getGreen()) +
                                   std::abs (expected.getBlue() - seen.getBlue());
            // The three channel differences are summed. A pixel counts as alike when the sum is
            // under 90, for example 20 + 30 + 30 = 80.
            if (difference < 90)
                ++alike;
        }
    // At least 80 % of the opaque pixels must be alike: 8 of 10 passes and 7 of 10 fails. A look
    // with no opaque pixel never matches.
    return compared > 0 && alike * 10 >= compared * 8;
}

bool isVeiled (juce::Colour probe) { return probe.getRed() > 0x40; }

} // namespace kolu::test
