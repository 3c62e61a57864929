#include "panels/InformationWindow.h"

#include "look/HousePalette.h"
#include "panels/ThirdPartyCredits.h"

namespace kolu
{

namespace
{
constexpr int creditRowHeight = 40;
constexpr int scrollBarWidth = 8;

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, float height,
                                        const juce::String& style, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (height, style == "Bold" ? juce::Font::bold : juce::Font::plain));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    return label;
}

/** The rows of the credits list: each credit's text and its licence button. */
class CreditRows : public juce::Component
{
public:
    CreditRows (juce::Button::Listener& listener, std::vector<juce::TextButton*>& buttons)
    {
        for (const auto& credit : thirdPartyCredits())
        {
            auto label = makeLabel (credit.name, TRANS (credit.credit), 13.0f, "Regular", juce::Justification::topLeft);
            label->setColour (juce::Label::textColourId, HousePalette::frame);
            label->setMinimumHorizontalScale (1.0f);
            addAndMakeVisible (*label);

            auto button = std::make_unique<juce::TextButton> (TRANS (credit.name + " Legal"));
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
            labels[i]->setBounds (30, top, 270, creditRowHeight - 4);
            legalButtons[i]->setBounds (300, top + 4, 110, 24);
        }
    }

private:
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::TextButton>> legalButtons;
};
} // namespace

InformationWindow::InformationWindow()
{
    setName ("InformationWindow");
    setLookAndFeel (&lookAndFeel);

    okButton = std::make_unique<juce::TextButton> ("okButton");
    okButton->setButtonText (TRANS ("OK"));
    addAndMakeVisible (*okButton);
    okButton->addListener (this);

    // Not a child until a licence is asked for.
    legalTextViewer = std::make_unique<LegalTextView>();
    legalTextViewer->setName ("legalTextViewer");

    informationLabel = makeLabel ("informationLabel", TRANS ("KOLU"), 32.0f, "Bold", juce::Justification::centredLeft);
    addAndMakeVisible (*informationLabel);

    title = std::make_unique<Title>();
    title->setName ("new component");
    addAndMakeVisible (*title);

    noticeLabel = makeLabel ("new label",
                             juce::String::fromUTF8 ("Copyright \xc2\xa9 Dravin Audio.\n"
                                                     "Free software under the GNU General Public License,\n"
                                                     "version 3, with no warranty."),
                             15.0f, "Regular", juce::Justification::centred);
    addAndMakeVisible (*noticeLabel);

    versionLabel = makeLabel ("versionLabel", juce::String ("Version ") + KOLU_VERSION, 15.0f, "Regular",
                              juce::Justification::centredLeft);
    addAndMakeVisible (*versionLabel);

    creditsList = std::make_unique<juce::Viewport> ("creditsList");
    creditsList->setViewedComponent (new CreditRows (*this, legalButtons), true);
    creditsList->setScrollBarsShown (true, false);
    creditsList->setScrollBarThickness (scrollBarWidth);
    addAndMakeVisible (*creditsList);
}

InformationWindow::~InformationWindow()
{
    setLookAndFeel (nullptr);
    creditsList.reset();
    legalTextViewer.reset();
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
    informationLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    noticeLabel->setColour (juce::Label::textColourId, HousePalette::frame);

    const int a = box().getX();
    const int b = box().getY();
    informationLabel->setBounds (a + 290, b + 20, 120, 40);
    versionLabel->setBounds (a + 290, b + 45, 150, 24);
    title->setBounds (a + 50, b + 25, 220, 40);
    noticeLabel->setBounds (a, b + 240, 450, 63);
    creditsList->setBounds (a + 10, b + 140, 430, 100);
    if (legalTextViewer->isVisible() && legalTextViewer->getParentComponent() == this)
        legalTextViewer->setBounds (a + 10, b + 140, 430, 100);
    okButton->setBounds (getWidth() / 2 - 75, b + 305, 150, 24);
}

void InformationWindow::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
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
    addAndMakeVisible (*legalTextViewer);
    creditsList->setVisible (false);
    resized();
    legalTextViewer->setText (legalTextOf (thirdPartyCredits()[creditIndex]));
}

} // namespace kolu
