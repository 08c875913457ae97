/*
 * Forwards both questions to JUCE's alert windows and returns their answers unchanged.
 */
#include "framework/plugin/MessageBoxRunner.h"

int ModalMessageBoxRunner::AskYesNoCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    // Empty captions select JUCE's standard button texts, and the null callback makes the call
    // block until answered.
    return juce::AlertWindow::showYesNoCancelBox (icon, title, text, {}, {}, {}, nullptr, nullptr);
}

bool ModalMessageBoxRunner::AskOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                                         const juce::String& firstButton, const juce::String& secondButton)
{
    return juce::AlertWindow::showOkCancelBox (icon, title, text, firstButton, secondButton, nullptr, nullptr);
}
