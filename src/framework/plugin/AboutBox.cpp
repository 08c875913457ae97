#include "framework/plugin/AboutBox.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/WebLinkButton.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

namespace aboutbox
{
// The caller owns the returned label; the owner component only refers to it as a child, so the
// pointer must be kept for as long as the label should show. The text goes through translation,
// the component name does not.
std::unique_ptr<juce::Label> makeLabel (juce::Component& owner, const juce::String& name, const juce::String& text,
                                        float height, const juce::String& style, juce::Justification justification,
                                        juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label> (name, TRANS (text));
    label->setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle (style));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setBounds (bounds);
    owner.addAndMakeVisible (*label);
    return label;
}
} // namespace aboutbox

AboutBox::AboutBox (ZTCore* owningCore)
    : core (owningCore)
{
    using aboutbox::makeLabel;
    productNameLabel = makeLabel (*this, "productName", "Product Name", 19.8f, "Bold", juce::Justification::centred, { 8, 8, 344, 24 });
    copyrightLabel = makeLabel (*this, "Copyright", "Copyright", 15.0f, "Regular", juce::Justification::centred, { 40, 32, 264, 24 });
    // Caption and value meet without a gap: the right-aligned caption ends at x = 86 + 80 = 166,
    // where the left-aligned number starts.
    buildLabel = makeLabel (*this, "Version", "Build: ", 15.0f, "Regular", juce::Justification::centredRight, { 86, 84, 80, 24 });
    buildNumberLabel = makeLabel (*this, "Build #", "45", 15.0f, "Bold", juce::Justification::centredLeft, { 166, 84, 88, 24 });
    buildNumberLabel->setColour (juce::Label::textColourId, juce::Colour (0xFFFFFF00));

    const auto site = StoreConfig::GetMakerWebSiteUrl();
    webLink = std::make_unique<WebLinkButton> (TRANS (juce::URL (site).getDomain()), juce::URL (site));
    webLink->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xFFEEFF00));
    webLink->setBounds (8, 141, 328, 24);
    addAndMakeVisible (*webLink);

    versionLabel = makeLabel (*this, "Version", "Version:", 15.0f, "Regular", juce::Justification::centredRight, { 86, 59, 80, 24 });
    versionNumberLabel = makeLabel (*this, "versionNum", "-1.2.3", 15.0f, "Bold", juce::Justification::centredLeft, { 166, 59, 88, 24 });
    versionNumberLabel->setColour (juce::Label::textColourId, juce::Colour (0xFFFFFF00));

    setSize (360, 180);
}

AboutBox::~AboutBox()
{
    // The dialog goes first, while the content it was given still has its labels and link.
    if (auto* dying = frame.getComponent())
    {
        dying->CloseDialog();
        delete dying;
    }

    productNameLabel.reset();
    copyrightLabel.reset();
    buildLabel.reset();
    buildNumberLabel.reset();
    webLink.reset();
    versionLabel.reset();
    versionNumberLabel.reset();
}

juce::HyperlinkButton& AboutBox::GetWebLink() noexcept
{
    return *webLink;
}

juce::String AboutBox::CopyrightNotice (int year)
{
    // The sign is two bytes of UTF-8, so it needs the explicit pointer type; juce::String expects
    // plain ASCII from a bare char literal.
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (year) + " Vaskel Audio";
}

void AboutBox::Show()
{
    // A dialog that still exists is used again, so repeated calls do not stack up windows.
    if (frame == nullptr)
        frame = new SafeDialog (core != nullptr, false, false);

    // The instance is asked for only while the preferences have a user; otherwise product name and
    // version are left empty.
    const bool hasPrefs = ZTPrefs::GetUserCount() > 0;
    const auto fullName = hasPrefs ? ZTPrefs::getInstance()->GetFullProductName() : juce::String();
    productNameLabel->setText (fullName, juce::dontSendNotification);

    auto& catalog = ZTInternet::getInstance()->GetCatalog();
    ProductRecord pluginItem, ownItem;
    catalog.GetPluginItem (pluginItem);
    catalog.GetOwnProductItem (ownItem);

    buildNumberLabel->setText (juce::String (pluginItem.revisionNumber), juce::dontSendNotification);
    versionNumberLabel->setText (hasPrefs ? ZTPrefs::getInstance()->GetVersion() : juce::String(), juce::dontSendNotification);
    copyrightLabel->setText (CopyrightNotice (now().getYear()), juce::dontSendNotification);

    // Replaces the maker's site set in the constructor with the product's own page.
    webLink->setURL (juce::URL (ownItem.url));
    webLink->setTooltip (ownItem.url);
    webLink->setButtonText ("Learn More");

    frame->scaleToFit = true;

    // Without a core there is no parent window, and null is passed on.
    auto* window = core != nullptr ? core->GetGuiManager() : nullptr;
    frame->ShowCentred (window, this, TRANS ("About " + fullName), "aboutBox");
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}
