#pragma once

#include <juce_core/juce_core.h>

/** The computer's name as the system reports it, without a trailing "(x)" marker of one character
    (a name longer than 4 characters ending in an opening parenthesis, any character and a closing
    one loses those 3), trimmed of white space. The store client sends it and the log names it. */
juce::String GetCleanComputerName();

/** The same cleaning applied to a given name. */
juce::String CleanComputerName (const juce::String& computerName);
