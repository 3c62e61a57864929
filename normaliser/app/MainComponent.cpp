/*
 * Builds the normaliser window's content and keeps its size in step with the workflow.
 * Construction makes the worker, whose progress and status messages come back into this component,
 * then the three scrolling views, the five workflow tabs with their overviews, and the hidden
 * panels, loading the last used preset with a fallback. Width changes run as 25 ms timer ticks
 * from startWidth to targetWidth. While a tick sequence runs, the parent window's resize limits
 * are opened; when it ends they are set to the expanded or collapsed layout. Blur panels save the
 * component's size when shown, grow it to their minimum, and restore size and limits when hidden.
 * Destruction stops the timer and resets the worker before the meters go.
 */
#include "MainComponent.h"

#include "NativeSizeLimits.h"
#include "WidthAnimation.h"

#include <iostream>

namespace kolu
{
namespace
{
// The collapsed layout has a fixed width: applyWindowLimits uses this value as both the minimum
// and the maximum width.
constexpr int collapsedWidth = 310;
constexpr int expandedWidth = 1000;
constexpr int expandedMinimumWidth = 810;
constexpr int windowMinimumHeight = 600;
// Used as "no upper bound" for widths and heights in the window's resize limits.
constexpr int largestSize = 10000;
const juce::String fallbackPresetName{ "EBU R-128 v.3" };
} // namespace

MainComponent::MainComponent()
    : MainComponent (LoudnessAnalyserPluginSettings::getDefaultSettingsFile(),
                     juce::File::getSpecialLocation (juce::File::tempDirectory))
{
}

MainComponent::MainComponent (const juce::File& settingsFile, const juce::File& temporaryParent)
    : temporaryFolder (temporaryParent), settings (settingsFile)
{
    build();
}

void MainComponent::build()
{
    worker = makeWorker();

    for (auto [viewport, view] : { std::pair<juce::Viewport*, juce::Component*>{ &analysisViewport, &analysisView },
                                   { &resultViewport, &resultView },
                                   { &settingsViewport, &settingsPage } })
    {
        // Both scroll bars may appear, so a view held at its minimum size scrolls inside a smaller
        // viewport.
        viewport->setScrollBarsShown (true, true, false, false);
        // False: the viewports do not delete their views, which are members of this component.
        viewport->setViewedComponent (view, false);
    }

    setSize (initialWidth, initialHeight);
    addAndMakeVisible (header);
    addAndMakeVisible (tabs);
    setLookAndFeel (&lookAndFeel);
    // The registered formats back hasAudioFileExtension, which decides which dropped or named
    // files are opened.
    formatManager.registerBasicFormats();

    importPage = std::make_unique<ImportPage> ([this] (juce::File file) { fileSelectedCallback (file); });
    settingsPage.presetSetCallback = [this] (MeterWarningPreset preset) { presetSet (preset); };
    settingsPage.presetModifiedCallback = [this] { presetModifide(); };
    tabs.addListener (this);

    auto ownedPresetOverview = std::make_unique<PresetOverview> (settingsPage);
    // The raw pointer is kept before ownership is released into addTab below; the preset code
    // later updates the overview through it.
    presetOverview = ownedPresetOverview.get();
    MeterWarningPreset preset;
    try
    {
        preset = settings.GetMeterPreset (settingsPage.presetName);
    }
    catch (const std::exception&)
    {
        // A last used preset that no longer exists: start with the factory default instead of failing.
        preset = settings.GetMeterPreset (fallbackPresetName);
        // The page is switched to the fallback preset so its name matches the preset shown in the
        // overview.
        settingsPage.SetPreset (preset);
    }
    presetOverview->updatePreset (preset);

    auto ownedImportOverview = std::make_unique<ImportOverview>();
    auto ownedExportOverview = std::make_unique<ExportOverview>();
    auto ownedAnalyseOverview = std::make_unique<ProgressOverview>();
    auto ownedComplyOverview = std::make_unique<ProgressOverview>();
    importOverview = ownedImportOverview.get();
    exportOverview = ownedExportOverview.get();
    analyseOverview = ownedAnalyseOverview.get();
    complyOverview = ownedComplyOverview.get();

    // The trailing number is each tab's index, which resetToTab and setTabEnabled rely on: 0
    // import, 1 preset, 2 analyse, 3 comply, 4 export.
    tabs.addTab ("Import File", ownedImportOverview.release(), importPage.get(), false, 0);
    tabs.addTab ("Preset", ownedPresetOverview.release(), &settingsViewport, false, 1);
    tabs.addTab ("Analyse", ownedAnalyseOverview.release(), &analysisViewport, false, 2);
    tabs.addTab ("Comply To Preset", ownedComplyOverview.release(), &resultViewport, false, 3);
    tabs.addTab ("Export File", ownedExportOverview.release(), &exportPage, false, 4);
    tabs.setTabsBackgroundColour (juce::Colour (0xff23183e));
    // The export icon starts grey and ignores clicks until a normalisation finishes.
    setExportReady (false);
    // At start only the import tab is enabled.
    resetToTab (0);

    header.addListener (this);
    searchView.addActionListener (this);

    // Added hidden; show() makes each panel visible, and the blur panel handler below adjusts the
    // size around it.
    addChildComponent (informationWindow);
    // These minimums decide in blurBackgroundComponentVisibilityChanged whether the component must
    // grow while the panel is open.
    informationWindow.minimumWidth = 450;
    informationWindow.minimumHeight = 460;
    informationWindow.addListener (this);
    addChildComponent (dialogueBox);
}

MainComponent::~MainComponent()
{
    // Stopped first so that no animation tick runs while members are being torn down.
    stopTimer();
    // The worker joins a running pass first: no thread touches the meters after this.
    worker.reset();
    outputMeter.reset();
    searchView.removeActionListener (this);
    // The look and feel is a member that is destroyed after this body, so the component is
    // detached from it first.
    setLookAndFeel (nullptr);
    // The private temporary folder deletes itself, and only itself, as a member.
}

std::unique_ptr<LoudnessMeterWorker> MainComponent::makeWorker()
{
    auto newWorker =
        std::make_unique<LoudnessMeterWorker> (settings, analysisMeter, outputMeter, temporaryFolder.getFolder());
    // Worker progress reaches updateProgress, and status messages reach actionListenerCallback
    // through the action listener added below.
    newWorker->setUpdateListener ([this] (float progress) { updateProgress (progress); });
    // The program has always shown the engine's lines on its standard output.
    newWorker->setEngineLineListener ([] (const juce::String& line) { std::cout << line << std::endl; });
    newWorker->addActionListener (this);
    return newWorker;
}

void MainComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colours::white); }

void MainComponent::resized()
{
    // While the information window is open, the component is held at the size saved when the
    // window opened. This is also what stops a width animation in timerCallback.
    if (informationWindow.isVisible())
        setSize (informationWindow.savedWidth, informationWindow.savedHeight);

    header.setBounds (0, 0, getWidth(), 50);
    tabs.setBounds (0, header.getBottom(), getWidth(), getHeight() - header.getBottom());

    const int w = analysisViewport.getWidth();
    const int h = analysisViewport.getHeight();
    // The views keep a 5 pixel margin inside the viewport and never shrink below 400 by 360 (100
    // pixels wide for the search view). Below that size the viewport scrolls.
    analysisView.setSize (std::max (w - 5, 400), std::max (h - 5, 360));
    resultView.setSize (std::max (w - 5, 400), std::max (h - 5, 360));
    searchView.setSize (std::max (w - 5, 100), std::max (h - 5, 360));

    // While it is visible, the dialogue box covers the whole component.
    if (dialogueBox.isVisible())
        dialogueBox.setBounds (getLocalBounds());
}

void MainComponent::setWindowLimits (int minimumWidth, int minimumHeight, int maximumWidth)
{
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (getParentComponent()))
    {
        window->setResizeLimits (minimumWidth, minimumHeight, maximumWidth, largestSize);
        // Limits that leave the window's bounds as they are reach the window manager only this way.
        publishSizeLimits (*window);
    }
}

void MainComponent::applyWindowLimits (bool expanded)
{
    // Expanded: at least 810 pixels wide with no upper bound. Collapsed: pinned at exactly 310
    // pixels.
    if (expanded)
        setWindowLimits (expandedMinimumWidth, windowMinimumHeight, largestSize);
    else
        setWindowLimits (collapsedWidth, windowMinimumHeight, collapsedWidth);
}

void MainComponent::animateWidthTo (int target)
{
    // Already at the target, so no timer starts and the current limits stay in place.
    if (getWidth() == target)
        return;
    // The limits are opened to every width from the collapsed one upwards, so that each
    // intermediate step of the animation is allowed.
    setWindowLimits (collapsedWidth, windowMinimumHeight, largestSize);
    startWidth = getWidth();
    targetWidth = target;
    // Each 25 ms tick moves the width one step in timerCallback.
    startTimer (25);
}

void MainComponent::expandCallback (bool expanded) { animateWidthTo (expanded ? expandedWidth : collapsedWidth); }

void MainComponent::timerCallback()
{
    const int w = getWidth();
    // A width of zero or less means the component has no usable size yet. In either case, the
    // layout's own limits are restored and the animation ends.
    if (w <= 0 || w == targetWidth)
    {
        stopTimer();
        applyWindowLimits (header.isExpanded());
        return;
    }

    // With maximumStep (100) passed as the step size, for example, expanding from 310 to 1000
    // takes several ticks.
    const int next = nextAnimatedWidth (w, startWidth, targetWidth, maximumStep);
    setSize (next, getHeight());
    if (getWidth() == w)
        stopTimer(); // held at its size (a panel is open, or the window refuses): nothing left to animate
}

void MainComponent::helpCallback() { informationWindow.show(); }

void MainComponent::blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible)
{
    if (visible)
    {
        // The panel holds the component at the size it has now: finish a running animation first.
        if (isTimerRunning())
        {
            stopTimer();
            // Jumps straight to the target width and that layout's limits, so the size saved next
            // is the final one.
            setSize (targetWidth, getHeight());
            applyWindowLimits (header.isExpanded());
        }
        // Saved so that hiding the panel can restore this exact size.
        panel->savedWidth = getWidth();
        panel->savedHeight = getHeight();
        // Example: collapsed at 310 by 700 with the 450 by 460 information window. The width
        // becomes 450, the minimum width max(310, 450) = 450, the maximum width 450, and the
        // minimum height max(600, 460) = 600.
        if (getWidth() < panel->minimumWidth || getHeight() < panel->minimumHeight)
        {
            // The collapsed layout's largest width is its smallest one: the window's limits make room for the
            // panel first, so that a window manager holding the window to them does not cut the panel off.
            const auto width = std::max (panel->minimumWidth, getWidth());
            const auto height = std::max (panel->minimumHeight, getHeight());
            const auto expanded = header.isExpanded();
            setWindowLimits (std::max (expanded ? expandedMinimumWidth : collapsedWidth, panel->minimumWidth),
                             std::max (windowMinimumHeight, panel->minimumHeight), expanded ? largestSize : width);
            setSize (width, height);
        }
    }
    else
    {
        // setSize calls resized only when the size actually changes, so resized is called
        // explicitly for the case where it did not. Then the layout's own limits return.
        setSize (panel->savedWidth, panel->savedHeight);
        resized();
        applyWindowLimits (header.isExpanded());
    }
}

} // namespace kolu
