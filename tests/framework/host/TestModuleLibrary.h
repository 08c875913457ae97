#pragma once

#include "framework/host/ZTHost.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <link.h>
#include <sstream>
#include <thread>

namespace olvane::test
{
/** Whether a shared library is mapped into this process now. */
inline bool isMapped (const juce::File& library)
{
    struct Search
    {
        juce::File wanted;
        bool found = false;
    } search { library };

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* context)
    {
        auto& s = *static_cast<Search*> (context);

        if (info->dlpi_name != nullptr && *info->dlpi_name != 0 && juce::File (info->dlpi_name) == s.wanted)
            s.found = true;

        return 0;
    }, &search);

    return search.found;
}

/** The test module's own controls, reached through the same dlopen handle the loader gets. */
struct TestModuleLibrary
{
    TestModuleLibrary()
    {
        library.open (OLVANE_TEST_MODULE);
        calls = reinterpret_cast<const char* (*)()> (library.getFunction ("OlvaneTestModule_Calls"));
        reset = reinterpret_cast<void (*)()> (library.getFunction ("OlvaneTestModule_Reset"));
        setScript = reinterpret_cast<void (*) (const char*, const char*)> (library.getFunction ("OlvaneTestModule_SetScript"));
        callHost = reinterpret_cast<CallHost> (library.getFunction ("OlvaneTestModule_CallHost"));
        reset();
    }

    ~TestModuleLibrary() { reset(); }

    juce::StringArray getCalls() const
    {
        const auto text = juce::String::fromUTF8 (calls()).trimEnd();
        return text.isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (text);
    }

    /** The recorded calls with their thread stripped, each checked to come from this thread. */
    juce::StringArray getCallsOnThisThread() const
    {
        std::ostringstream self;
        self << std::hash<std::thread::id>() (std::this_thread::get_id());
        const auto suffix = " thread=" + juce::String (self.str());

        juce::StringArray stripped;

        for (const auto& call : getCalls())
        {
            EXPECT_TRUE (call.endsWith (suffix)) << call;
            stripped.add (call.upToLastOccurrenceOf (" thread=", false, false));
        }

        return stripped;
    }

    /** The recorded calls from any thread, without module number and thread. */
    juce::StringArray lines() const
    {
        juce::StringArray result;

        for (const auto& call : getCalls())
            result.add (call.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" thread=", false, false));

        return result;
    }

    /** Those of lines() that contain `part`. */
    juce::StringArray linesContaining (const juce::String& part) const
    {
        juce::StringArray result;

        for (const auto& line : lines())
            if (line.contains (part))
                result.add (line);

        return result;
    }

    using CallHost = int (*) (ZTHost*, const char*, const char*, int, int, int);

    juce::DynamicLibrary library;
    CallHost callHost = nullptr;
    const char* (*calls)() = nullptr;
    void (*reset)() = nullptr;
    void (*setScript) (const char*, const char*) = nullptr;
};
} // namespace olvane::test
