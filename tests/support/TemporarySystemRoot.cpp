#include "support/TemporarySystemRoot.h"

#include <cstdlib>

namespace olvane::test
{
namespace
{
    bool readEnvironment (const char* name, juce::String& value)
    {
        if (auto* text = std::getenv (name))
        {
            value = juce::String::fromUTF8 (text);
            return true;
        }

        return false;
    }

    void restoreEnvironment (const char* name, bool had, const juce::String& value)
    {
        if (had)
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
} // namespace

TemporarySystemRoot::TemporarySystemRoot()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("olvane-test-", "", false))
{
    folder.createDirectory();
    systemRoot().createDirectory();
    applicationData().createDirectory();

    hadRoot = readEnvironment ("OLVANE_SYSTEM_ROOT", previousRoot);
    hadHome = readEnvironment ("HOME", previousHome);

    ::setenv ("OLVANE_SYSTEM_ROOT", systemRoot().getFullPathName().toRawUTF8(), 1);
    ::setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
}

TemporarySystemRoot::~TemporarySystemRoot()
{
    restoreEnvironment ("OLVANE_SYSTEM_ROOT", hadRoot, previousRoot);
    restoreEnvironment ("HOME", hadHome, previousHome);
    folder.deleteRecursively();
}

juce::File TemporarySystemRoot::makeFile (const juce::String& relativePath, const juce::String& content) const
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content, false, false, nullptr);
    return file;
}

} // namespace olvane::test
