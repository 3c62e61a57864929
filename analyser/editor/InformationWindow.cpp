#include "editor/InformationWindow.h"

#include "editor/SuiteTitle.h"
#include "look/HousePalette.h"

namespace kolu::analyser
{

namespace
{
constexpr int creditRowHeight = 40;
constexpr int scrollBarWidth = 8;

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, float height, int style,
                                        juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (height, style));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    return label;
}

/** The rows of the credits list: each credit's text and its licence button. */
class CreditRows : public juce::Component
{
public:
    CreditRows (const std::vector<ThirdPartyCredit>& credits, juce::Button::Listener& listener,
                std::vector<juce::TextButton*>& buttons)
    {
        for (const auto& credit : credits)
        {
            auto label = makeLabel (credit.name, credit.credit, 13.0f, juce::Font::plain, juce::Justification::topLeft);
            label->setColour (juce::Label::textColourId, HousePalette::frame);
            label->setMinimumHorizontalScale (1.0f);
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
            labels[i]->setBounds (30, top, 270, creditRowHeight - 4);
            legalButtons[i]->setBounds (300, top + 4, 110, 24);
        }
    }

private:
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::TextButton>> legalButtons;
};
} // namespace

std::vector<ThirdPartyCredit> InformationWindow::credits()
{
    // The plug-in meters without dialogue detection, so the speech detector's library is not in it.
    std::vector<ThirdPartyCredit> linked;
    for (const auto& credit : thirdPartyCredits())
        if (credit.name != "WebRTC")
            linked.push_back (credit);
    return linked;
}

InformationWindow::InformationWindow (KoluLoudnessSuiteAudioProcessor&) : shownCredits (credits())
{
    setName ("InformationWindow");
    setLookAndFeel (&lookAndFeel);

    okButton = std::make_unique<juce::TextButton> ("okButton");
    okButton->setButtonText ("OK");
    addAndMakeVisible (*okButton);
    okButton->addListener (this);

    // Not a child until a licence is asked for.
    legalTextViewer = std::make_unique<LegalTextView>();
    legalTextViewer->setName ("new text editor");

    informationLabel =
        makeLabel ("informationLabel", "KOLU", 32.0f, juce::Font::bold, juce::Justification::centredLeft);
    addAndMakeVisible (*informationLabel);

    title = std::make_unique<Title>();
    title->setName ("new component");
    title->titleImage = suiteTitleImage();
    addAndMakeVisible (*title);

    noticeLabel = makeLabel ("new label",
                             juce::String::fromUTF8 ("Copyright \xc2\xa9 Dravin Audio.\n"
                                                     "Free software under the GNU GPL, version 3, with no warranty."),
                             15.0f, juce::Font::plain, juce::Justification::centred);
    addAndMakeVisible (*noticeLabel);

    versionLabel = makeLabel ("versionLabel", juce::String ("Version ") + KOLU_VERSION, 15.0f, juce::Font::plain,
                              juce::Justification::centredLeft);
    addAndMakeVisible (*versionLabel);

    creditsList = std::make_unique<juce::Viewport> ("creditsList");
    creditsList->setViewedComponent (new CreditRows (shownCredits, *this, legalButtons), true);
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

    const int x0 = box().getX();
    const int y0 = box().getY();
    informationLabel->setBounds (x0 + 290, y0 + 20, 120, 40);
    versionLabel->setBounds (x0 + 290, y0 + 45, 150, 24);
    title->setBounds (x0 + 50, y0 + 25, 220, 40);
    creditsList->setBounds (x0 + 10, y0 + 130, 430, 100);
    if (legalTextViewer->getParentComponent() == this)
        legalTextViewer->setBounds (x0 + 10, y0 + 130, 430, 100);
    noticeLabel->setBounds (x0, y0 + 240, 450, 63);
    okButton->setBounds (getWidth() / 2 - 75, y0 + 305, 150, 24);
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
        {
            addAndMakeVisible (*legalTextViewer);
            creditsList->setVisible (false);
            resized();
            legalTextViewer->setText (legalTextOf (shownCredits[i]));
        }
}

} // namespace kolu::analyser
