#include "LimiterInformationWindow.h"

#include "display/ProductTitleImage.h"
#include "look/HousePalette.h"

namespace kolu::limiter
{

namespace
{
constexpr int creditRowHeight = 35;
constexpr int scrollBarWidth = 8;

void styleLabel (juce::Label& label, float height, bool bold, juce::Justification justification)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
}

/** The rows of the credits list: each credit's two lines and its licence button. */
class CreditRows : public juce::Component
{
public:
    CreditRows (const std::vector<ThirdPartyCredit>& credits, juce::Button::Listener& listener,
                std::vector<juce::TextButton*>& buttons)
    {
        for (const auto& credit : credits)
        {
            auto label = std::make_unique<juce::Label> (credit.name, credit.credit);
            styleLabel (*label, 13.0f, false, juce::Justification::topLeft);
            label->setColour (juce::Label::textColourId, HousePalette::frame);
            addAndMakeVisible (*label);

            auto button = std::make_unique<juce::TextButton> (credit.name + " Legal");
            button->setColour (juce::TextButton::textColourOffId, HousePalette::frame);
            button->addListener (&listener);
            addAndMakeVisible (*button);
            buttons.push_back (button.get());

            labels.push_back (std::move (label));
            legalButtons.push_back (std::move (button));
        }
        setSize (InformationWindow::boxWidth - 20 - scrollBarWidth, creditRowHeight * static_cast<int> (labels.size()));
    }

    void resized() override
    {
        for (size_t i = 0; i < labels.size(); ++i)
        {
            const int top = creditRowHeight * static_cast<int> (i);
            labels[i]->setBounds (30, top, 250, creditRowHeight - 2);
            legalButtons[i]->setBounds (285, top + 4, 120, 24);
        }
    }

private:
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::TextButton>> legalButtons;
};
} // namespace

std::vector<ThirdPartyCredit> limiterCredits()
{
    // The plug-in links the framework and, through it, the image and compression libraries, uses Boost's
    // containers and embeds the house typeface; it has no codecs' or speech detector's code paths, but the
    // framework library it is built on links the codecs, so they are credited too.
    static const char* const shipped[] = { "JUCE",   "Boost",   "FLAC", "Ogg",      "Vorbis",
                                           "libpng", "libjpeg", "zlib", "Open Sans" };
    std::vector<ThirdPartyCredit> result;
    for (const auto* name : shipped)
        for (const auto& credit : thirdPartyCredits())
            if (credit.name == name)
                result.push_back (credit);
    return result;
}

InformationWindow::InformationWindow (KoluLimiterAudioProcessor&) : credits (limiterCredits())
{
    setName ("InformationWindow");

    okButton.setButtonText ("OK");
    addAndMakeVisible (okButton);
    okButton.addListener (this);

    // Not a child until a licence is asked for.
    legalTextViewer.setName ("new text editor");

    styleLabel (informationLabel, 32.0f, true, juce::Justification::centredLeft);
    addAndMakeVisible (informationLabel);

    title.setName ("new component");
    title.titleImage = productTitleImage ("TRUE PEAK LIMITER");
    addAndMakeVisible (title);

    noticeLabel.setText (juce::String::fromUTF8 ("Copyright \xc2\xa9 Dravin Audio.\n"
                                                 "Free software under the GNU General Public License,\n"
                                                 "version 3, with no warranty."),
                         juce::dontSendNotification);
    styleLabel (noticeLabel, 15.0f, false, juce::Justification::centred);
    addAndMakeVisible (noticeLabel);

    versionLabel.setText (juce::String ("Version ") + KOLU_VERSION, juce::dontSendNotification);
    styleLabel (versionLabel, 15.0f, false, juce::Justification::centredLeft);
    addAndMakeVisible (versionLabel);

    creditsList.setViewedComponent (new CreditRows (credits, *this, legalButtons), true);
    creditsList.setScrollBarsShown (true, false);
    creditsList.setScrollBarThickness (scrollBarWidth);
    addAndMakeVisible (creditsList);
}

InformationWindow::~InformationWindow()
{
    for (auto* button : legalButtons)
        button->removeListener (this);
    okButton.removeListener (this);
}

juce::Rectangle<int> InformationWindow::box() const
{
    return { (getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2, boxWidth, boxHeight };
}

void InformationWindow::paint (juce::Graphics& g)
{
    fillBackground (g);

    const auto area = box();
    g.setGradientFill (juce::ColourGradient (HousePalette::overlayBoxStart, area.getTopLeft().toFloat(),
                                             HousePalette::overlayBoxEnd, area.getBottomRight().toFloat(), true));
    g.fillRect (area);
}

void InformationWindow::resized()
{
    BlurBackgroundComponent::resized();
    informationLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    noticeLabel.setColour (juce::Label::textColourId, HousePalette::frame);

    const int x0 = box().getX();
    const int y0 = box().getY();
    const int x1 = x0 + 50;
    informationLabel.setBounds (x0 + 290, y0 + 20, 120, 40);
    versionLabel.setBounds (x0 + 290, y0 + 45, 150, 24);
    title.setBounds (x1, y0 + 25, 220, 40);
    creditsList.setBounds (x0 + 10, y0 + 130, 430, 70);
    // The licence text overlaps the notice and lies above it: it was added later.
    if (legalTextViewer.isVisible() && legalTextViewer.getParentComponent() == this)
        legalTextViewer.setBounds (x0 + 10, y0 + 130, 430, 100);
    noticeLabel.setBounds (x0, y0 + 200, 450, 63);
    okButton.setBounds (getWidth() / 2 - 75, y0 + 265, 150, 24);
}

void InformationWindow::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        close();
        return;
    }

    for (size_t i = 0; i < legalButtons.size(); ++i)
        if (button == legalButtons[i])
            showLegalText (i);
}

void InformationWindow::showLegalText (size_t creditIndex)
{
    if (legalTextViewer.getParentComponent() != this)
        addAndMakeVisible (legalTextViewer);
    creditsList.setVisible (false);
    resized();
    legalTextViewer.setText (legalTextOf (credits[creditIndex]));
}

} // namespace kolu::limiter
