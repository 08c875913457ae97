/*
 * Builds a fixed 420 by 112 panel with a caption, a link and a Close button, and shows it inside a
 * SafeDialog frame. The first Show makes the frame and later ones use it again while it exists,
 * each putting its own address into the link. Close asks the frame to close and deletes nothing
 * here.
 */
#include "framework/plugin/PublishSuccessDialog.h"

#include "dialogs/SafeDialog.h"
#include "framework/plugin/WebLinkButton.h"

PublishSuccessDialog::PublishSuccessDialog()
{
    caption = std::make_unique<juce::Label> ("caption", TRANS ("Your module was published. Edit it on the store:"));
    caption->setBounds (10, 10, 400, 24);
    addAndMakeVisible (*caption);

    link = std::make_unique<WebLinkButton>();
    link->setBounds (10, 40, 400, 24);
    addAndMakeVisible (*link);

    closeButton = std::make_unique<juce::TextButton> (TRANS ("Close"));
    closeButton->setBounds (320, 76, 90, 26);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    setSize (420, 112);
}

PublishSuccessDialog::~PublishSuccessDialog()
{
    // The SafePointer reads null once the frame is gone, so it is not deleted twice. The frame
    // goes first, while the panel it shows is still whole.
    if (auto* dying = frame.getComponent())
    {
        dying->CloseDialog();
        delete dying;
    }

    caption.reset();
    link.reset();
    closeButton.reset();
}

juce::HyperlinkButton& PublishSuccessDialog::GetLink() noexcept
{
    return *link;
}

void PublishSuccessDialog::Show (juce::Component* parent, const juce::String& address)
{
    if (frame == nullptr)
        frame = new SafeDialog (true, false, false);

    link->setButtonText (address);
    link->setURL (juce::URL (address));
    link->setTooltip (address);
    frame->ShowCentred (parent, this, "Success!", "publishSuccessDlg");
}

void PublishSuccessDialog::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get() && frame != nullptr)
        frame->CloseDialog();
}

void PublishSuccessDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF323E44));
}
