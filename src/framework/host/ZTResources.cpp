#include "framework/host/ZTResources.h"

#include <juce_core/juce_core.h>

void ZTResources::WriteToLog (const char* text)
{
    if (text == nullptr)
        return;

    // writeToLog goes to the debugger output itself when no logger is installed.
    juce::Logger::writeToLog (juce::String::fromUTF8 (text));
}
