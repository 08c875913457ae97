#pragma once

#include "services/ZTPrefs.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace olvane::test
{
/** A temporary machine with one user of the preferences, registered as the program does it.

    The program is a standalone application, which the preferences ask JUCE about; a test binary
    is none, so while the fixture lives JUCE is told that an application could be created. */
struct PrefsFixture : ::testing::Test
{
    PrefsFixture()
    {
        previousCreateInstance = juce::JUCEApplicationBase::createInstance;
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

        ZTPrefs::Retain();
        prefs().SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "secret", "46", "basic",
                                "0", "6648", "6649");
        prefs().SetProductID ("6647");
    }

    ~PrefsFixture() override
    {
        while (ZTPrefs::GetUserCount() > 0)
            ZTPrefs::Release();

        // Also ends one that a getInstance made after the last release.
        ZTPrefs::Retain();
        ZTPrefs::Release();

        juce::JUCEApplicationBase::createInstance = previousCreateInstance;
    }

    static ZTPrefs& prefs() { return *ZTPrefs::getInstance(); }
    static ZTPrefsOptions& options() { return *ZTPrefs::GetInterfaceOptions(); }

    juce::File prefsFile() const
    {
        return root.applicationData().getChildFile ("VaskelAudio/Olvane/Settings/Vaskel Audio Olvane.settings");
    }

    TemporarySystemRoot root;
    juce::JUCEApplicationBase::CreateInstanceFunction previousCreateInstance = nullptr;
};

/** Runs a function in a forked copy of this process and returns the copy's wait status. The
    copy ends with the function's result, without running destructors or leak checks. */
inline int runInChild (const std::function<int()>& function)
{
    auto pid = ::fork();

    if (pid == 0)
        ::_exit (function());

    int status = 0;
    ::waitpid (pid, &status, 0);
    return status;
}

} // namespace olvane::test
