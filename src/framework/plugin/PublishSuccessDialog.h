#pragma once

#include "dialogs/SafeDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class WebLinkButton;

/** Shown after a successful publish: the published product's address as a link (web addresses
    only reach the browser) and a button that closes it. Message thread only. */
class PublishSuccessDialog : public juce::Component,
                             public juce::Button::Listener
{
public:
    PublishSuccessDialog();
    ~PublishSuccessDialog() override;

    void Show (juce::Component* parent, const juce::String& address);

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    SafeDialog* GetFrame() const noexcept               { return frame.getComponent(); }
    juce::HyperlinkButton& GetLink() noexcept;
    juce::Button& GetCloseButton() noexcept             { return *closeButton; }

private:
    juce::Component::SafePointer<SafeDialog> frame;
    std::unique_ptr<juce::Label> caption;
    std::unique_ptr<WebLinkButton> link;
    std::unique_ptr<juce::Button> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PublishSuccessDialog)
};
