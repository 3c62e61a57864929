/*
 * Builds the about panel from a Product: a centred box with name, version, title image, notice and
 * a scrolling list of third-party credits, each row with a licence button. The rows append their
 * buttons to legalButtons in the order of credits, so a click on button i opens the licence of
 * credits[i] in a viewer that takes the list's place; OK closes the panel.
 */
#include "panels/InformationWindow.h"

#include "display/ProductTitleImage.h"
#include "look/HousePalette.h"

namespace kolu
{

namespace
{
// Both the scroll bar's thickness and the room taken off each row's width, so the rows fit beside
// the vertical bar.
constexpr int scrollBarWidth = 8;

// Only the style "Bold" gives a bold font; any other string is plain. The label is never editable.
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
    // One row per credit; each licence button is appended to the caller's vector in credit order,
    // so index i there names credits[i]. The rows own their labels and buttons; the vector only
    // points at them.
    CreditRows (const std::vector<ThirdPartyCredit>& credits, const InformationWindow::Layout& layoutToUse,
                juce::Button::Listener& listener, std::vector<juce::TextButton*>& buttons)
        : layout (layoutToUse)
    {
        for (const auto& credit : credits)
        {
            auto label = makeLabel (credit.name, TRANS (credit.credit), 13.0f, "Regular", juce::Justification::topLeft);
            label->setColour (juce::Label::textColourId, HousePalette::frame);
            label->setMinimumHorizontalScale (layout.creditTextMinimumScale);
            addAndMakeVisible (*label);

            auto button = std::make_unique<juce::TextButton> (TRANS (credit.name + " Legal"));
            button->setColour (juce::TextButton::textColourOffId, HousePalette::frame);
            button->addListener (&listener);
            addAndMakeVisible (*button);
            buttons.push_back (button.get());

            labels.push_back (std::move (label));
            legalButtons.push_back (std::move (button));
        }
        // One row height per credit, e.g. 4 credits at a row height of 30 give 120, so the
        // viewport scrolls once that exceeds creditsHeight.
        setSize (InformationWindow::boxWidth - 20 - scrollBarWidth,
                 layout.creditRowHeight * static_cast<int> (labels.size()));
    }

    void resized() override
    {
        for (size_t i = 0; i < labels.size(); ++i)
        {
            // The layout's text and button rectangles describe the first row; row i is shifted
            // down by i row heights.
            const int top = layout.creditRowHeight * static_cast<int> (i);
            labels[i]->setBounds (layout.creditText.translated (0, top));
            legalButtons[i]->setBounds (layout.creditButton.translated (0, top));
        }
    }

private:
    const InformationWindow::Layout layout;
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::TextButton>> legalButtons;
};

// The product the default constructor shows: the build's KOLU_VERSION and the standard credit
// list, every other field as Product leaves it.
InformationWindow::Product normaliser()
{
    InformationWindow::Product product;
    product.version = KOLU_VERSION;
    product.credits = thirdPartyCredits();
    return product;
}
} // namespace

InformationWindow::InformationWindow() : InformationWindow (normaliser()) {}

InformationWindow::InformationWindow (Product product) : credits (std::move (product.credits)), layout (product.layout)
{
    setName ("InformationWindow");
    // The house look is set only when the product asks; the destructor unsets it before the
    // lookAndFeel member is destroyed.
    if (product.houseLook)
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
    if (product.productLine.isNotEmpty())
        title->titleImage = productTitleImage (product.productLine);
    addAndMakeVisible (*title);

    const auto notice = product.notice.isNotEmpty()
                            ? product.notice
                            : juce::String::fromUTF8 ("Copyright \xc2\xa9 Dravin Audio.\n"
                                                      "Free software under the GNU General Public License,\n"
                                                      "version 3 or later, with no warranty.");
    noticeLabel = makeLabel ("new label", notice, 15.0f, "Regular", juce::Justification::centred);
    addAndMakeVisible (*noticeLabel);

    versionLabel =
        makeLabel ("versionLabel", "Version " + product.version, 15.0f, "Regular", juce::Justification::centredLeft);
    addAndMakeVisible (*versionLabel);

    creditsList = std::make_unique<juce::Viewport> ("creditsList");
    // The viewport owns and deletes the rows; they fill legalButtons and send their clicks here.
    creditsList->setViewedComponent (new CreditRows (credits, layout, *this, legalButtons), true);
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
    // Centred in the panel: a panel 100 pixels wider than boxWidth puts the box 50 in; a narrower
    // one gives a negative offset.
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
    noticeLabel->setBounds (a, b + layout.noticeTop, 450, 63);
    creditsList->setBounds (a + 10, b + layout.creditsTop, 430, layout.creditsHeight);
    // The licence text may reach over the notice, and lies above it: it is added last.
    if (legalTextViewer->isVisible() && legalTextViewer->getParentComponent() == this)
        legalTextViewer->setBounds (a + 10, b + layout.creditsTop, 430, 100);
    // Centred on the whole panel rather than the box: half of its 150-pixel width either side of
    // the middle.
    okButton->setBounds (getWidth() / 2 - 75, b + layout.okTop, 150, 24);
}

void InformationWindow::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
    {
        close();
        return;
    }

    // legalButtons and credits were built in one pass, so the matching index picks the credit.
    for (size_t i = 0; i < legalButtons.size(); ++i)
        if (button == legalButtons[i])
            showLegalText (i);
}

void InformationWindow::showLegalText (size_t creditIndex)
{
    // The viewer becomes a child on the first request, added last so it lies above the others;
    // hiding the list and rerunning resized() gives it the list's place, as resized() places it
    // only once it is a visible child.
    addAndMakeVisible (*legalTextViewer);
    creditsList->setVisible (false);
    resized();
    legalTextViewer->setText (legalTextOf (credits[creditIndex]));
}

} // namespace kolu
