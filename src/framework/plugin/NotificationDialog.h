#pragma once

#include "dialogs/SafeDialogListener.h"
#include "store/UserInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SafeDialog;
class ZTCore;

/** One of the maker's server notifications inside the plugin window: its picture on top, its
    description below as read-only text, its title as the dialog's title. It opens only once the
    picture is loaded (from the catalog's image cache, else after the store client fetched it),
    marks the notification read when it opens, and opens the notification's link (web addresses
    only) when the picture is clicked.

    Message thread only: the store client's "downloaded_image_" messages arrive there. */
class NotificationDialog : public juce::Component,
                           public SafeDialogListener,
                           public juce::TextEditor::Listener,
                           public juce::ActionListener
{
public:
    explicit NotificationDialog (ZTCore* core);
    ~NotificationDialog() override;

    /** Keeps both and shows the notification as soon as its picture is loaded. */
    void ShowNotification (juce::Component* parent, const ServerNotification& notification);

    /** Lays the dialog out for the loaded picture and opens it; nothing without a picture. */
    void ShowWithImage();

    void actionListenerCallback (const juce::String& message) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool CanCloseDialog (const juce::String& dialogId) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Whether it waits for the store client to bring its picture. */
    bool IsWaitingForImage() const noexcept                  { return listening; }

    /** Whether the notification is on screen: shown and not yet closed. */
    bool IsOpen() const;

    SafeDialog* GetFrame() const noexcept                    { return frame.get(); }
    juce::ImageComponent* GetImageView() const noexcept      { return imageView.get(); }
    juce::TextEditor& GetDescriptionEditor() noexcept        { return *descriptionEditor; }
    const ServerNotification& GetNotification() const noexcept { return notification; }

private:
    void listenToStore (bool listen);

    ZTCore* core;
    ServerNotification notification;
    std::unique_ptr<SafeDialog> frame;
    std::unique_ptr<juce::ImageComponent> imageView;
    juce::Image image;
    juce::Component* parent = nullptr;
    std::unique_ptr<juce::TextEditor> descriptionEditor;
    bool listening = false;
    int retriesLeft = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationDialog)
};
