#include "services/UserDataFolder.h"

#include "platform/SystemRoot.h"

namespace
{
// Set once during start-up on the message thread, before any other thread exists, and only read
// afterwards; the mutex keeps tests that force folders from racing with readers all the same.
std::mutex forcedLock;
juce::String forcedFolder;
bool forced = false;
} // namespace

juce::String GetUserDataFolder (bool machineLevel, bool addMakerFolder)
{
    juce::File base;

    {
        std::lock_guard<std::mutex> guard (forcedLock);

        if (forced)
            base = juce::File (forcedFolder);
    }

    if (base == juce::File())
    {
        using olvane::platform::SpecialFolder;
        base = olvane::platform::getSpecialFolder (machineLevel ? SpecialFolder::commonDocuments
                                                                : SpecialFolder::applicationData);
    }

    if (addMakerFolder)
        base = base.getChildFile ("VaskelAudio");

    return base.getFullPathName();
}

void ForceUserFolder (const juce::String& path)
{
    juce::Logger::writeToLog ("ForceUserFolder called with " + path);

    if (path.isEmpty())
        return;

    std::lock_guard<std::mutex> guard (forcedLock);
    forcedFolder = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    forced = true;
}

bool IsUserFolderForced()
{
    std::lock_guard<std::mutex> guard (forcedLock);
    return forced;
}
