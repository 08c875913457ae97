#include "framework/plugin/NotificationDialog.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeDialog.h"
#include "platform/DesktopOpener.h"
#include "services/Events.h"
#include "store/ZTInternet.h"

NotificationDialog::NotificationDialog (ZTCore* owningCore)
    : core (owningCore)
{
    descriptionEditor = std::make_unique<juce::TextEditor> ("description");
    auto& editor = *descriptionEditor;
    addAndMakeVisible (editor);
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (false);
    editor.setPopupMenuEnabled (false);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x00000000));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    editor.setText ({});
    editor.setBorder (juce::BorderSize<int> (0));
    editor.setBounds (8, 120, 440, 80);

    setSize (600, 400);
}

NotificationDialog::~NotificationDialog()
{
    if (ZTInternet::getReferenceCount() > 0)
        listenToStore (false);

    descriptionEditor.reset();
    image = {};
    imageView.reset();

    if (frame != nullptr)
        frame->CloseDialog();

    frame.reset();
}

void NotificationDialog::listenToStore (bool listen)
{
    if (listen == listening)
        return;

    listening = listen;
    auto* store = ZTInternet::getInstance();

    if (listen)
        store->addActionListener (this);
    else
        store->removeActionListener (this);
}

void NotificationDialog::ShowNotification (juce::Component* newParent, const ServerNotification& newNotification)
{
    parent = newParent;
    notification = newNotification;
    retriesLeft = 1;

    auto* store = ZTInternet::getInstance();

    // The catalog is not asked to fetch a missing picture: that would be a second ask, and when
    // the store client has already answered the first (a quick failure) by the time the second
    // comes, a second download.
    if (store->GetCatalog().GetProductImage (notification.image_id, image, false, false))
    {
        ShowWithImage();
        return;
    }

    // A notification without a picture is never shown, so there is nothing to wait for.
    if (notification.image_id.isEmpty())
        return;

    store->DownloadImage (notification.image_id);
    listenToStore (true);
}

bool NotificationDialog::IsOpen() const
{
    return frame != nullptr && frame->IsContentAttached();
}

void NotificationDialog::ShowWithImage()
{
    if (! image.isValid())
        return;

    if (imageView != nullptr)
        removeChildComponent (imageView.get());

    imageView = std::make_unique<juce::ImageComponent> (juce::String());
    imageView->setSize (image.getWidth(), image.getHeight());
    imageView->setImage (image);
    addAndMakeVisible (*imageView);
    imageView->setTopLeftPosition (5, 5);
    imageView->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    imageView->addMouseListener (this, false);

    int height = image.getHeight();

    if (notification.description.isEmpty())
    {
        descriptionEditor->setVisible (false);
    }
    else
    {
        descriptionEditor->setVisible (true);
        descriptionEditor->setText (notification.description, true);

        juce::AttributedString text;
        text.setText (notification.description);
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);

        juce::TextLayout layout;
        layout.createLayout (text, (float) image.getWidth());

        const int editorHeight = (int) layout.getHeight() + 15;
        descriptionEditor->setBounds (5, image.getHeight() + 10, image.getWidth(), editorHeight);
        height = image.getHeight() + 10 + editorHeight;
    }

    setSize (image.getWidth() + 10, height);

    // The old frame lets go of this content before it goes.
    if (frame != nullptr)
        frame->CloseDialog();

    frame = std::make_unique<SafeDialog> (core != nullptr, false, false);
    frame->listener = this;
    frame->ShowCentred (parent, this, notification.title, "notificationDlg");

    ZTInternet::getInstance()->MarkNotificationSeen (notification.id);
}

void NotificationDialog::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (Events::downloadedImagePrefix))
        return;

    const auto imageId = message.replace (Events::downloadedImagePrefix, {}).trim();

    if (imageId != notification.image_id)
        return;

    // A second copy of the same picture may be being saved over this one just now (the catalog
    // removes the old file first), and that copy's own arrival follows: it is waited for once.
    // Asking for yet another copy here would race the next save the same way, arrival after
    // arrival.
    if (ZTInternet::getInstance()->GetCatalog().GetProductImage (notification.image_id, image, false, false))
        ShowWithImage();
    else if (retriesLeft-- > 0)
        return;
    else
        juce::Logger::writeToLog ("Image downloaded - but problem loading it?");

    listenToStore (false);
}

void NotificationDialog::mouseUp (const juce::MouseEvent& event)
{
    if (imageView == nullptr || event.originalComponent != imageView.get())
        return;

    if (! imageView->getLocalBounds().contains (event.getEventRelativeTo (imageView.get()).getPosition()))
        return;

    // The link comes from the server: the opener refuses anything but a web address.
    olvane::platform::openWebAddress (notification.link);
}

bool NotificationDialog::CanCloseDialog (const juce::String&)
{
    if (ZTInternet::getReferenceCount() > 0)
        listenToStore (false);

    return true;
}

void NotificationDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}
