#include "platform/Elevation.h"

#include <cstdlib>
#include <spawn.h>

extern char** environ;

namespace olvane::platform
{
juce::StringArray splitCommandLine (const juce::String& parameters)
{
    juce::StringArray result;
    juce::String current;
    bool inQuotes = false, haveToken = false;

    for (auto c : parameters)
    {
        if (c == '"')
        {
            inQuotes = ! inQuotes;
            haveToken = true;
        }
        else if (! inQuotes && juce::CharacterFunctions::isWhitespace (c))
        {
            if (haveToken)
                result.add (current);

            current.clear();
            haveToken = false;
        }
        else
        {
            current += juce::String::charToString (c);
            haveToken = true;
        }
    }

    if (haveToken)
        result.add (current);

    return result;
}

bool launchElevated (const juce::File& program, const juce::StringArray& arguments)
{
    const char* elevateCommand = std::getenv ("OLVANE_ELEVATE_COMMAND");

    if (elevateCommand == nullptr || *elevateCommand == 0)
        return false;

    juce::StringArray argv;
    argv.add (juce::String::fromUTF8 (elevateCommand));
    argv.add (program.getFullPathName());
    argv.addArray (arguments);

    std::vector<std::string> storage;
    for (auto& a : argv)
        storage.push_back (a.toStdString());

    std::vector<char*> pointers;

    for (auto& s : storage)
        pointers.push_back (s.data());

    pointers.push_back (nullptr);

    // The copy must outlive this process, which quits right after: it gets its own process group,
    // so that signals sent to ours do not reach it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = 0;
    auto result = posix_spawnp (&pid, pointers[0], nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy (&attributes);

    return result == 0;
}

} // namespace olvane::platform
