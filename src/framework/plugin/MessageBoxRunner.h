#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a blocking question box and waits for the answer. Every such box of the plugin shell goes
    through one runner, so tests (and a shell with boxes of its own) replace how they are shown
    without touching the code that asks.

    Threads: message thread only. */
class MessageBoxRunner
{
public:
    virtual ~MessageBoxRunner() = default;

    /** Three buttons ("Yes", "No", "Cancel"): 1 for the first, 2 for the second, 0 for the third
        or a dismissed box. */
    virtual int AskYesNoCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) = 0;

    /** Two buttons: true only for the first. */
    virtual bool AskOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                              const juce::String& firstButton, const juce::String& secondButton) = 0;
};

/** The runner of the running program: JUCE's alert window in its own modal loop. */
class ModalMessageBoxRunner : public MessageBoxRunner
{
public:
    int AskYesNoCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text) override;
    bool AskOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                      const juce::String& firstButton, const juce::String& secondButton) override;
};
