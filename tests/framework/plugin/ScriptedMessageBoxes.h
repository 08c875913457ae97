#pragma once

#include "framework/plugin/MessageBoxRunner.h"

namespace olvane::test
{
/** Answers every blocking question box with the answers a test sets, and keeps what was asked. */
struct ScriptedMessageBoxes : MessageBoxRunner
{
    int AskYesNoCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override
    {
        asked.add (title + ": " + text);
        return threeButtonAnswer;
    }

    bool AskOkCancel (juce::MessageBoxIconType, const juce::String& title, const juce::String& text,
                      const juce::String& first, const juce::String& second) override
    {
        asked.add (title + ": " + text + " [" + first + "/" + second + "]");
        return firstButton;
    }

    int threeButtonAnswer = 1;
    bool firstButton = true;
    juce::StringArray asked;
};
} // namespace olvane::test
