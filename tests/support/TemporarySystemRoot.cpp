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

    /** The root a test process started by another test joins (OLVANE_TEST_JOIN_ROOT: a second
        copy of the program on the same machine), else a new one. */
    juce::File joinedOrUniqueFolder (bool& joined)
    {
        juce::String shared;
        joined = readEnvironment ("OLVANE_TEST_JOIN_ROOT", shared) && juce::File::isAbsolutePath (shared)
                 && juce::File (shared).isDirectory();
        return joined ? juce::File (shared) : makeUniqueFolder();
    }
} // namespace

TemporarySystemRoot::TemporarySystemRoot()
    : folder (joinedOrUniqueFolder (joined))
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

    if (! joined)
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
