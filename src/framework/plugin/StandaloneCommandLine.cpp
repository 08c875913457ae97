#include "framework/plugin/StandaloneCommandLine.h"

juce::StringArray StandaloneCommandLine::Tokenize (const juce::String& commandLine)
{
    // JUCE's tokenizer keeps the quote characters and the empty tokens, as the parameters need.
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    return tokens;
}
