/*
 * Reads the user data folder and the mark of a relaunched copy from the command line.
 */
#include "app/StartupArguments.h"

juce::String FindAppDataPathArgument (const juce::String& commandLine)
{
    juce::StringArray tokens;
    // The quote character keeps a folder with spaces in one token but stays in it, so "/home/a b"
    // still has its quotes here and loses them on return.
    tokens.addTokens (commandLine, " \n\r\t", "\"");

    for (int i = 0; i + 1 < tokens.size(); ++i)
    {
        if (tokens[i] != "-appdatapath")
            continue;

        auto folder = tokens[i + 1];

        if (folder.isNotEmpty())
            return folder.removeCharacters ("\"");
    }

    return {};
}

bool IsRelaunchedCopy (const juce::StringArray& arguments)
{
    return arguments.contains ("-appdatapath");
}
