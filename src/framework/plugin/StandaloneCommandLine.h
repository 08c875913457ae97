#pragma once

#include <juce_core/juce_core.h>

/** How the standalone application splits a command line into its parameters. */
class StandaloneCommandLine
{
public:
    /** Splits at spaces, tabs, carriage returns and newlines. Text in double quotes stays one
        token with its quote characters, and two separators in a row give an empty token, so an
        argument left empty on purpose ("-user" then nothing) keeps its place. */
    static juce::StringArray Tokenize (const juce::String& commandLine);
};
