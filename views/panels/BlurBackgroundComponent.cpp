#include "panels/BlurBackgroundComponent.h"

#include "look/HousePalette.h"

#include <algorithm>

namespace kolu
{

BlurBackgroundComponent::BlurBackgroundComponent() { setVisible (false); }

BlurBackgroundComponent::~BlurBackgroundComponent() = default;

void BlurBackgroundComponent::addListener (Listener* listener)
{
    if (listener == nullptr || std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    listeners.push_back (listener);
}

bool BlurBackgroundComponent::notifyListeners (bool visible)
{
    const juce::Component::SafePointer<BlurBackgroundComponent> self (this);
    for (auto i = static_cast<int> (listeners.size()) - 1; i >= 0; --i)
    {
        // A listener may add another one; the index then still names one that was already there.
        listeners[static_cast<size_t> (i)]->blurBackgroundComponentVisibilityChanged (this, visible);
        if (self == nullptr)
            return false;
    }
    return true;
}

void BlurBackgroundComponent::show()
{
    if (!notifyListeners (true))
        return;

    // The panel covers its parent, which may have just grown; a parent's own position within its parent
    // is no part of the panel's bounds.
    backgroundTaken = false;
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    if (!backgroundTaken)
        getBackground();

    toFront (false);
    setVisible (true);
}

void BlurBackgroundComponent::close()
{
    setVisible (false);
    notifyListeners (false);
}

void BlurBackgroundComponent::getBackground()
{
    background = {};
    backgroundTaken = true;

    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    if (parent->getWidth() > 0 && parent->getHeight() > 0)
    {
        juce::Image snapshot (juce::Image::ARGB, parent->getWidth(), parent->getHeight(), true);
        {
            // A panel that is shown while its parent is resized must not blur its own earlier picture into
            // the new one. Fully transparent, it is left out of the parent's painting without losing its
            // visibility or the keyboard focus of its children.
            const auto alpha = getAlpha();
            if (isVisible())
                setAlpha (0.0f);
            juce::Graphics g (snapshot);
            parent->paintEntireComponent (g, true);
            setAlpha (alpha);
        }
        blur.apply (snapshot, getBounds());
        background = snapshot;
    }
    repaint();
}

void BlurBackgroundComponent::fillBackground (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    g.fillAll (HousePalette::overlayTint);
}

int BlurBackgroundComponent::fillMiddleBand (juce::Graphics& g, int bandHeight)
{
    const int bandTop = getHeight() / 2 - bandHeight / 2;
    g.setGradientFill (juce::ColourGradient (HousePalette::deepViolet, 0.0f, static_cast<float> (bandTop),
                                             HousePalette::violet, static_cast<float> (getWidth()),
                                             static_cast<float> (bandTop + bandHeight), true));
    g.fillRect (0, bandTop, getWidth(), bandHeight);
    return bandTop;
}

void BlurBackgroundComponent::resized() { getBackground(); }

} // namespace kolu
