#include "framework/plugin/StandaloneCommandLine.h"

juce::StringArray StandaloneCommandLine::Tokenize (const juce::String& commandLine)
{
    // JUCE's tokenizer keeps the quote characters and the empty tokens, as the parameters need.
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    return tokens;
}

juce::String StandaloneCommandLine::ForLog (const juce::StringArray& parameters)
{
    auto shown = parameters;

    for (int i = 0; i + 1 < shown.size(); ++i)
        if (shown[i] == "-pass")
            shown.set (i + 1, "********");

    return shown.joinIntoString ("|");
}
