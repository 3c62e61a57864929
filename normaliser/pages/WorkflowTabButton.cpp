/*
 * Draws and lays out one tab of the left-hand step column. resized splits the button into an
 * overview strip on its right three fifths and an icon area on the left. paintOverChildren draws
 * the icon, the capitalised name, the current tab's outline and arrow, and the disabled veil above
 * any children, reusing that split so the name stays clear of the overview. Selection bypasses the
 * base button's press handling: mouseDown finds this button's index in its bar and makes it
 * current.
 */
#include "WorkflowTabButton.h"

#include "WorkflowTabbedComponent.h"
#include "icons/Icons.h"
#include "look/Fonts.h"

#include <algorithm>

namespace kolu
{
namespace
{
const juce::Colour bodyColour{ 0xff23183e };
const juce::Colour currentColour{ 0xffe0dfe4 };
const juce::Colour otherColour{ 0xff59516e };
const juce::Colour gradientEnd{ 0xff449eca };
const juce::Colour veilColour{ 0x7f9791ac };
} // namespace

WorkflowTabButton::WorkflowTabButton (const juce::String& name, juce::TabbedButtonBar& bar)
    : juce::TabBarButton (name, bar)
{
}

WorkflowTabButton::~WorkflowTabButton() = default;

// Lower-casing makes "Import File" and "IMPORT FILE" match alike; any other name gives an empty
// path, which resized then leaves untransformed.
juce::Path WorkflowTabButton::iconForName (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    if (lower == "import file")
        return Icons::getPath (Icons::Icon::importFile);
    if (lower == "preset")
        return Icons::getPath (Icons::Icon::preset);
    if (lower == "analyse")
        return Icons::getPath (Icons::Icon::analysis);
    if (lower == "comply to preset")
        return Icons::getPath (Icons::Icon::compliance);
    if (lower == "export file")
        return Icons::getPath (Icons::Icon::exportFile);
    return {};
}

// Walks up to the root, so a disabled ancestor disables this button as much as its own flag does.
bool WorkflowTabButton::isEnabledWithParents() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return false;
    return true;
}

// Searches the owning bar from the last tab down; gives -1 when this button is not among its tabs.
int WorkflowTabButton::indexInBar() const
{
    for (int i = owner.getNumTabs(); --i >= 0;)
        if (owner.getTabButton (i) == this)
            return i;
    return -1;
}

bool WorkflowTabButton::isCurrentTab() const { return indexInBar() == owner.getCurrentTabIndex(); }

void WorkflowTabButton::mouseDown (const juce::MouseEvent&)
{
    // Replaces the button's own press handling: any mouse button selects, no pressed state, no click.
    if (!isEnabledWithParents())
        return;
    // Presses select only inside the workflow column; under any other parent of the bar the press
    // does nothing.
    if (dynamic_cast<WorkflowTabbedComponent*> (owner.getParentComponent()) == nullptr)
        return;
    owner.setCurrentTabIndex (indexInBar(), true);
}

// Shares the bar's height evenly among the tabs, e.g. 5 tabs in a 600-pixel column get 120 each;
// with no tabs the whole height is returned rather than dividing by zero.
int WorkflowTabButton::getBestTabLength (int)
{
    const int tabs = owner.getNumTabs();
    return tabs > 0 ? owner.getHeight() / tabs : owner.getHeight();
}

void WorkflowTabButton::resized()
{
    // The house look leaves no space around the tab content, so the active area is the whole button.
    const auto area = getLocalBounds();
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    int l = 0;
    if (auto* overview = getExtraComponent())
    {
        // With an overview and w = 300, m = 180: the overview sits at x + 120 with width 163 and
        // height h - 2, and the icon is centred in the left 120. Without one the left part is w -
        // rightMargin, 283 at that width. The overview is placed only when it would be at least 1
        // pixel wide and h leaves a 1-pixel margin top and bottom.
        const int m = 3 * (w / 5);
        if (h >= 3 && m - std::min (rightMargin, m) >= 1)
            overview->setBounds (x + w - m, y + 1, m - rightMargin, h - 2);
        l = w - std::min (m, w);
    }
    else
    {
        l = w - std::min (rightMargin, w);
    }

    const auto iconBounds = icon.getBounds();
    if (iconBounds.getWidth() > 0.0f && iconBounds.getHeight() > 0.0f)
    {
        // Centres a 40-pixel box in the left part and lifts it by half the caption height so icon
        // and caption sit centred together; for h = 100 and y = 0 the box's top is 50 - 20 - 7 =
        // 23.
        const auto left = static_cast<float> (x + l / 2 - 20);
        const auto top = static_cast<float> (y + h / 2 - 20) - titleFontHeight / 2.0f;
        icon.applyTransform (icon.getTransformToScaleToFit (left, top, 40.0f, 40.0f, true));
    }
}

void WorkflowTabButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Hover and press states are ignored, and the rightMargin strip on the right is left
    // unpainted.
    g.setColour (bodyColour);
    g.fillRect (0, 0, getWidth() - rightMargin, getHeight());
}

void WorkflowTabButton::paintOverChildren (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    const int x = area.getX(), w = area.getWidth();
    // Same split as resized, so the caption is centred in the part left of the overview.
    const int covered = getExtraComponent() != nullptr ? std::min (w, 3 * (w / 5)) : std::min (w, rightMargin);

    const bool current = isCurrentTab();
    const auto colour = current ? currentColour : otherColour;
    g.setColour (colour);
    g.fillPath (icon);

    g.setFont (Fonts::OpenSansLight.withHeight (titleFontHeight));
    const int textTop = static_cast<int> (icon.getBounds().getBottom());
    // The caption starts at the icon's bottom edge and is 16 pixels tall.
    g.drawText (getButtonText().toUpperCase(), x, textTop, w - covered, 16, juce::Justification::centred, false);

    if (current)
    {
        // The gradient runs left to right across the whole button and, still set, also fills the
        // arrow or bar drawn below.
        const juce::ColourGradient gradient (bodyColour, 0.0f, 0.0f, gradientEnd, static_cast<float> (getWidth()), 0.0f,
                                             false);
        g.setGradientFill (gradient);
        juce::Path outline;
        outline.addRectangle (0.0f, 0.0f, static_cast<float> (getWidth() - rightMargin),
                              static_cast<float> (getHeight()));
        g.strokePath (outline, juce::PathStrokeType (7.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        auto* tabbed = dynamic_cast<juce::TabbedComponent*> (owner.getParentComponent());
        const float width = static_cast<float> (getWidth());
        const float height = static_cast<float> (getHeight());
        // A right-pointing arrow over the last 14 pixels, tip at mid-height, marks a tab that has
        // a page; a tab without one gets a full-height 14-pixel bar instead.
        if (tabbed != nullptr && tabbed->getTabContentComponent (indexInBar()) != nullptr)
        {
            juce::Path arrow;
            arrow.addTriangle (width - 14.0f, 0.0f, width - 1.0f, height / 2.0f, width - 14.0f, height);
            g.fillPath (arrow);
        }
        else
        {
            g.fillRect (getWidth() - 14, 0, 14, getHeight());
        }
    }

    // Painted last so the veil dims icon, caption and outline alike.
    if (!isEnabledWithParents())
    {
        g.setColour (veilColour);
        g.fillRect (0, 0, getWidth() - rightMargin, getHeight());
    }
}

} // namespace kolu
