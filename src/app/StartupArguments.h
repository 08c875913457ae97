#pragma once

#include <juce_core/juce_core.h>

/** The folder that follows "-appdatapath" on a command line, with its quotes removed: the first
    "-appdatapath" followed by a non-empty token wins; one that is the last token is ignored.
    Empty when there is none. Tokens break at white space outside double quotes. */
juce::String FindAppDataPathArgument (const juce::String& commandLine);

/** True for the copy that the administrator relaunch started: it carries "-appdatapath". */
bool IsRelaunchedCopy (const juce::StringArray& arguments);
