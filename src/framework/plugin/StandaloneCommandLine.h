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

    /** The parameters as the log shows them, joined by "|": the argument after each "-pass" is
        replaced, so a password never reaches a log file or standard error. */
    static juce::String ForLog (const juce::StringArray& parameters);
};
