#include "MainWindow.h"

#include "AppIcon.h"
#include "MainComponent.h"
#include "NativeSizeLimits.h"

namespace kolu
{

namespace
{
// Large enough for task switchers on dense displays; the window manager scales it down for the title bar.
constexpr int windowIconSize = 128;
} // namespace

MainWindow::MainWindow (const juce::String& name, std::function<std::unique_ptr<juce::Component>()> makeContent)
    : juce::DocumentWindow (
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::allButtons),
      icon (drawAppIcon (windowIconSize))
{
    // The base class made its first native window before this class's parentHierarchyChanged existed.
    if (auto* peer = getPeer())
        peer->setIcon (icon);
    setIcon (icon);
    setUsingNativeTitleBar (true);
    activated (makeContent);
    setResizable (true, true);
    setResizeLimits (310, 600, 10000, 10000);
    publishSizeLimits (*this);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void MainWindow::parentHierarchyChanged()
{
    DocumentWindow::parentHierarchyChanged();
    // The framework remakes its native window through Component::addToDesktop, which no override sees; it tells the
    // window of each new one here.
    if (auto* peer = getPeer(); peer != nullptr && icon.isValid())
        peer->setIcon (icon);
}

MainWindow::~MainWindow()
{
    // The error panel is a member; the workflow content is owned and goes here, before the members.
    clearContentComponent();
}

void MainWindow::activated (const std::function<std::unique_ptr<juce::Component>()>& makeContent)
{
    try
    {
        auto content = makeContent ? makeContent() : std::make_unique<MainComponent>();
        setContentOwned (content.release(), true);
    }
    catch (const std::exception& error)
    {
        errorOccurred (&error);
    }
}

void MainWindow::errorOccurred (const std::exception* error)
{
    errorWindow.message = error != nullptr ? juce::String (error->what()) : juce::String ("An unknown error occurred");

    if (!isShowingError())
    {
        const auto size = getContentComponent() != nullptr ? getContentComponent()->getBounds()
                                                           : juce::Rectangle<int> (0, 0, 310, 600);
        clearContentComponent();
        errorWindow.setSize (size.getWidth(), size.getHeight());
        setContentNonOwned (&errorWindow, true);
        errorWindow.show();
    }
    errorWindow.repaint();
    resized();
}

void MainWindow::childBoundsChanged (juce::Component* child)
{
    // The content animates its own width; the window follows it. Growing only to the right would carry a window
    // centred at its narrow starting width off the right edge of a small screen.
    const auto before = getBounds();
    juce::DocumentWindow::childBoundsChanged (child);
    if (child != nullptr && child == getContentComponent() && getWidth() != before.getWidth())
        keepOnScreen (before.getCentreX());
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    // The framework's own resize of the native window has just replaced its size hints.
    publishSizeLimits (*this);
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    publishSizeLimits (*this);
}

void MainWindow::keepOnScreen (int centreX)
{
    auto bounds = getBounds().withX (centreX - getWidth() / 2);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
    {
        const auto area = display->userArea;
        // Native decorations sit outside the bounds: keep the whole frame within the usable area.
        juce::BorderSize<int> frame;
        if (auto* peer = getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;
        const int left = area.getX() + frame.getLeft();
        const int right = area.getRight() - frame.getRight();
        bounds.setX (std::max (left, std::min (bounds.getX(), right - bounds.getWidth())));
    }
    setTopLeftPosition (bounds.getPosition());
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

} // namespace kolu
