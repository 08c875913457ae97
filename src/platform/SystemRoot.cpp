#include "platform/SystemRoot.h"

#include <cstdlib>

namespace olvane::platform
{
namespace
{
    juce::String environment (const char* name)
    {
        // An unset variable and an empty one look the same to the callers: both give an empty
        // string.
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }
} // namespace

juce::File getSystemRoot()
{
    // An absolute path needs no working directory, which costs a system call on every look-up.
    if (auto forced = environment ("OLVANE_SYSTEM_ROOT"); forced.isNotEmpty())
        return juce::File::isAbsolutePath (forced) ? juce::File (forced)
                                                   : juce::File::getCurrentWorkingDirectory().getChildFile (forced);

    auto dataHome = environment ("XDG_DATA_HOME");
    auto base = dataHome.isNotEmpty() ? juce::File (dataHome)
                                      : juce::File ("~/.local/share");
    return base.getChildFile ("VaskelAudio").getChildFile ("SystemRoot");
}

juce::File getSpecialFolder (SpecialFolder kind)
{
    switch (kind)
    {
        case SpecialFolder::applicationData:
            return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        case SpecialFolder::commonDocuments:
            return getSystemRoot().getChildFile ("Users").getChildFile ("Public").getChildFile ("Documents");
        case SpecialFolder::programFiles:
            return getSystemRoot().getChildFile ("Program Files");
        case SpecialFolder::commonFiles:
            return getSpecialFolder (SpecialFolder::programFiles).getChildFile ("Common Files");
        case SpecialFolder::desktop:
            return getSystemRoot().getChildFile ("Desktop");
        case SpecialFolder::temporary:
            return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    // Reached only with a value outside the enumeration; the caller then gets an empty File.
    jassertfalse;
    return {};
}

juce::File joinWindowsPath (const juce::File& base, const juce::String& relativePath)
{
    auto result = base;

    // Both separators become a slash before the split. "\Presets\\A/b.txt" gives empty tokens for
    // the leading and the doubled separator; they are skipped, which leaves Presets, A and b.txt
    // below the base.
    for (auto& part : juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/'), "/", {}))
        if (part.isNotEmpty())
            result = result.getChildFile (part);

    return result;
}

} // namespace olvane::platform
