/*
 * Shows one catalog product at a time and adds its picture when that arrives late. Show copies the
 * record, asks the catalog for the image and opens a new SafeDialog; a later download event for
 * the same image makes actionListenerCallback fetch it and repaint. PictureBounds is pure
 * arithmetic that paint feeds with the image's size.
 */
#include "dialogs/product/ProductCloseUpDlg.h"

#include "platform/DesktopOpener.h"
#include "services/SystemHelpers.h"

namespace
{
    // The picture's area lies 5 pixels inside the 700 x 404 panel that paint fills from (20, 20).
    constexpr float areaX = 25.0f, areaY = 25.0f, areaW = 690.0f, areaH = 394.0f;
} // namespace

ProductCloseUpDlg::ProductCloseUpDlg (Catalog& catalogToUse, juce::ActionBroadcaster* events)
    : catalog (catalogToUse), storeEvents (events)
{
    // Placeholder text, replaced by Show before the dialog opens.
    tagLine = std::make_unique<juce::Label> ("productInfo", "blah blah blah\n");
    tagLine->setFont (juce::Font (15.0f, juce::Font::plain));
    tagLine->setJustificationType (juce::Justification::centredTop);
    tagLine->setEditable (false, false, false);
    tagLine->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    tagLine->setColour (juce::TextEditor::backgroundColourId, juce::Colour());
    tagLine->setBounds (24, 432, 688, 32);
    addAndMakeVisible (*tagLine);

    learnMore = std::make_unique<juce::TextButton> ("learnMore");
    learnMore->setButtonText (juce::translate ("Learn More"));
    learnMore->setBounds (296, 488, 150, 24);
    learnMore->addListener (this);
    addAndMakeVisible (*learnMore);

    setSize (740, 528);
}

ProductCloseUpDlg::~ProductCloseUpDlg()
{
    stopListening();

    if (hostingDialog != nullptr)
        hostingDialog->CloseDialog();
}

void ProductCloseUpDlg::Show (juce::Component* parent, const ProductRecord& record)
{
    // A copy, because the callback and Learn More use the record long after Show has returned.
    product = record;
    tagLine->setText (product.shortDescription, juce::dontSendNotification);

    // Cleared first, so that the previous product's picture is not drawn while the new one is
    // missing.
    picture = {};
    catalog.GetProductImage (product.imageID, picture, true, false);

    if (storeEvents != nullptr)
    {
        storeEvents->removeActionListener (this);
        storeEvents->addActionListener (this);
    }

    if (hostingDialog != nullptr)
        hostingDialog->CloseDialog();

    hostingDialog = std::make_unique<SafeDialog> (true, false, false);
    hostingDialog->listener = this;
    hostingDialog->ShowCentred (parent, this, product.name, "product_close_up");
    repaint();
}

bool ProductCloseUpDlg::CanCloseDialog (const juce::String&)
{
    stopListening();
    return true;
}

void ProductCloseUpDlg::stopListening()
{
    // The broadcaster may be null. Repeated calls are harmless, so closing and destruction can
    // both come through here.
    if (storeEvents != nullptr)
        storeEvents->removeActionListener (this);
}

void ProductCloseUpDlg::actionListenerCallback (const juce::String& message)
{
    if (! message.contains ("downloaded_image_") || product.imageID.isEmpty())
        return;

    // The id is compared first, so events for other products' images never reach the catalog.
    if (IntValueAsString (message) == product.imageID
        && catalog.GetProductImage (product.imageID, picture, false, false))
        repaint();
}

void ProductCloseUpDlg::buttonClicked (juce::Button* button)
{
    if (button == learnMore.get())
        olvane::platform::openWebAddress (product.url);
}

//==============================================================================
juce::Rectangle<float> ProductCloseUpDlg::PictureBounds (float w, float h)
{
    // Keeps a zero height out of the aspect division below; the result is an empty rectangle.
    if (w <= 0.0f || h <= 0.0f)
        return {};

    // A 400 x 200 picture keeps its size and lands at x = 145 + 25 = 170, y = 97 + 25 = 122.
    if (w <= areaW && h <= areaH)
        return { (areaW - w) * 0.5f + areaX, (areaH - h) * 0.5f + areaY, w, h };

    // The smaller of the two scales wins, so both sides fit. 1380 x 394 needs no scaling for its
    // height but 0.5 for its width, giving 690 x 197 at (25, 123.5).
    float scale = h > areaH ? areaH / h : 1.0f;

    if (w > areaW)
        scale = juce::jmin (areaW / w, scale);

    float width = w * scale, height = h * scale;

    // Rounding of the scale must not change the picture's proportions.
    const float aspect = w / h;

    if (aspect > 1.0f)
        height = width / aspect;
    else
        width = height * aspect;

    return { width < areaW ? (areaW - width) * 0.5f + areaX : areaX,
             height < areaH ? (areaH - height) * 0.5f + areaY : areaY,
             width, height };
}

void ProductCloseUpDlg::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff070b0d));

    g.setColour (juce::Colour (0xff382b46));
    g.fillRoundedRectangle (20.0f, 20.0f, 700.0f, 404.0f, 10.0f);

    if (! picture.isValid())
        return;

    const auto area = PictureBounds ((float) picture.getWidth(), (float) picture.getHeight());
    // This drawImage overload takes whole pixels, so fractions are cut off: a y of 123.5 becomes
    // 123.
    g.drawImage (picture, (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight(),
                 0, 0, picture.getWidth(), picture.getHeight());
}
