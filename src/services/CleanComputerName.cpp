/*
 * Strips at most one marker from the machine's name, then trims.
 */
#include "services/CleanComputerName.h"

juce::String GetCleanComputerName()
{
    return CleanComputerName (juce::SystemStats::getComputerName());
}

juce::String CleanComputerName (const juce::String& computerName)
{
    auto name = computerName;

    // "PC (2)" becomes "PC"; "A(2)" stays.
    if (name.length() > 4 && name.getLastCharacters (3).matchesWildcard ("(?)", false))
        name = name.dropLastCharacters (3);

    return name.trim();
}
