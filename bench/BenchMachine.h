#pragma once

#include "services/ZTPrefs.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A throw-away machine for one benchmark run: a temporary folder holding the user's home and the
    system root, a logger that drops every line, and the preferences held until the end. A fixture
    that holds more (the store client, a manager) declares this first, so that it goes last. */
struct BenchMachine
{
    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    BenchMachine()
    {
        folder = juce::File::createTempFile ("olvane-bench");
        folder.createDirectory();
        ::setenv ("HOME", folder.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("OLVANE_SYSTEM_ROOT", folder.getChildFile ("system").getFullPathName().toRawUTF8(), 1);
        juce::Logger::setCurrentLogger (&logger);
        ZTPrefs::Retain();
    }

    ~BenchMachine()
    {
        ZTPrefs::Release();
        juce::Logger::setCurrentLogger (nullptr);
        folder.deleteRecursively();
    }

    BenchMachine (const BenchMachine&) = delete;
    BenchMachine& operator= (const BenchMachine&) = delete;

    juce::File folder;
    SilentLogger logger;
};
