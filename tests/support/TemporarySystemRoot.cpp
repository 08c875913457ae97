#include "support/TemporarySystemRoot.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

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

namespace
{
    /** A new folder that no other process can be handed too: test processes run side by side, and
        a name that is merely unused at the moment of asking would be shared by two of them. */
    juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("olvane-test-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder");

        return juce::File (pattern);
    }
} // namespace

TemporarySystemRoot::TemporarySystemRoot()
    : folder (makeUniqueFolder())
{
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
