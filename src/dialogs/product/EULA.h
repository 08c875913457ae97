#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The licence agreement shown on the program's first start: 640 x 645, the agreement in a
    read-only editor, Accept and Decline. Either button ends the modal state of the enclosing
    juce::DialogWindow; only Accept sets the accepted flag, which the caller reads afterwards
    (closing the window any other way counts as declining). Message thread only. */
class EULA : public juce::Component,
             private juce::Button::Listener
{
public:
    EULA();
    ~EULA() override;

    bool WasAccepted() const noexcept                   { return accepted; }

    void paint (juce::Graphics&) override;

    juce::TextEditor& GetAgreementEditor() noexcept     { return *agreement; }
    juce::TextButton& GetAcceptButton() noexcept        { return *acceptButton; }
    juce::TextButton& GetDeclineButton() noexcept       { return *declineButton; }

    /** The agreement's text, as the program holds it. */
    static juce::String GetAgreementText();

private:
    void buttonClicked (juce::Button*) override;

    bool accepted = false;
    std::unique_ptr<juce::TextEditor> agreement;
    std::unique_ptr<juce::Label> titleLabel, reviewLabel, acceptHintLabel, mustAcceptLabel;
    std::unique_ptr<juce::TextButton> acceptButton, declineButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EULA)
};
