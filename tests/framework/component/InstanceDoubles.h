/*
 * Replaces the collaborators around a plugin instance with recording doubles, so that a test can
 * run framework code without a real module, shell or host. A test presets public fields as
 * answers, drives the code, then compares the recorded strings, structs or counters. Each
 * recording list keeps the order of calls within its double, but nothing orders calls between two
 * doubles. Recordings only grow until the test clears them. The fixture at the end puts a
 * preferences user inside the lifetime of a temporary system root.
 */
#pragma once

#include "framework/component/CableLayer.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/InstanceHost.h"
#include "framework/component/LoadingPlaceholder.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTMenuItemList.h"
#include "services/ZTPrefs.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace olvane::test
{
/** A real JUCE processor (wrapper type "Undefined") that makes no sound and keeps no state. */
struct SilentProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // Has to agree with hasEditor() below: null here and false there together describe a processor
    // without a user interface.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One rather than none, because some hosts cope badly with a program count of zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A silent processor that records the oversampling calls. */
struct TestProcessor : SilentProcessor, ProcessorLink
{
    // One object plays both roles, so what is reached through the link is the very processor the
    // test holds.
    juce::AudioProcessor& GetAudioProcessor() override { return *this; }
    void SetModuleOversampling (int factor) override { oversampling.push_back (factor); }
    void SetOversamplingQuality (int) override {}

    // Factors in call order with repeats kept, so a redundant call shows up as a second entry.
    std::vector<int> oversampling;
};

/** The module's entries, recording every call with a copy of the text argument. */
struct ModuleDouble : ModuleLink
{
    void TimerFired (int timerId) override { timers.push_back (timerId); }
    void SendEvent (int code, double value, void* argument) override
    {
        // A non-null argument has to point to zero-terminated UTF-8 text, whatever the code,
        // because it is read here. The copy outlives the caller's buffer, and "<null>" keeps a
        // missing argument apart from an empty text.
        events.push_back ({ code, value, argument != nullptr ? juce::String::fromUTF8 ((const char*) argument) : "<null>" });
    }

    /** Control events; menu-entry requests (event 50) are answered with `menuEntries`. */
    void SendControlEvent (ZTControlDescriptor* d, int code, double value, int a, int b, int c, void* argument) override
    {
        // Recorded before any answer is given, so a menu request is listed even when no entries
        // are preset. The argument is kept as a bare pointer and may dangle once the call has
        // returned.
        controlEvents.push_back ({ d, code, value, a, b, c, argument });

        if (code == ZTComponent::menuEntriesEvent && argument != nullptr && ! menuEntries.empty())
        {
            // Built anew for each request. The pointers belong to the strings in menuEntries, so
            // an answer holds only until those strings change or the next request arrives.
            entryPointers.clear();

            // Taken by reference: a copied string would die at the end of each pass and leave its
            // pointer dangling.
            for (auto& e : menuEntries)
                entryPointers.push_back (e.c_str());

            auto* list = static_cast<ZTMenuItemList*> (argument);
            // The address is taken after the last push_back, since a growing vector can move its
            // storage. With the entries "Cut" and "Copy", items leads to two pointers and count is
            // 2.
            list->items = entryPointers.data();
            list->count = (int) entryPointers.size();
        }
    }

    // Calling an empty std::function throws, so it is tested first and a test that presets nothing
    // gets an empty text.
    juce::String GetControlText (ZTControlDescriptor* d) override { return controlText ? controlText (d) : juce::String(); }

    // The descriptor is dropped, so texts typed for different controls share one list and differ
    // only by content.
    void SetValueFromText (ZTControlDescriptor*, const juce::String& text, double value) override
    {
        typed.push_back ({ text, value });
    }

    struct Event { int code; double value; juce::String text; };
    struct ControlEvent { ZTControlDescriptor* descriptor; int code; double value; int a, b, c; void* argument; };
    struct Typed { juce::String text; double value; };
    std::vector<int> timers;
    std::vector<Event> events;
    std::vector<ControlEvent> controlEvents;
    std::vector<Typed> typed;
    std::vector<std::string> menuEntries;
    std::function<juce::String (ZTControlDescriptor*)> controlText;

private:
    // Keeps the array alive that SendControlEvent hands out; a local vector would be gone before
    // the caller reads it.
    std::vector<const char*> entryPointers;
};

/** The shell's parts, recording what the GUI manager asks of them. */
struct ShellDouble : PluginShell
{
    void ShowMessageDialog (const juce::String& id, const juce::String& title, const juce::String& text, int kind,
                            bool question, const juce::String& value, bool doNotShowAgain,
                            const juce::String& button) override
    {
        calls.add ("message " + id);
        // Parts follow the parameter order, and an empty one still takes its place:
        // "save|Title|Text|1|question||no box|OK" has an empty value. Text input dialogs go into
        // the same list, so an index counts both kinds together.
        dialogs.add (juce::StringArray { id, title, text, juce::String (kind), question ? "question" : "message",
                                         value, doNotShowAgain ? "box" : "no box", button }.joinIntoString ("|"));
    }
    void ShowTextInputDialog (const juce::String& id, int kind, const juce::String& text1, const juce::String& text2,
                              const juce::String& text3, const juce::String& tag) override
    {
        calls.add ("text " + id);
        dialogs.add (juce::StringArray { id, juce::String (kind), text1, text2, text3, tag }.joinIntoString ("|"));
    }
    bool HasToolbar() override { return toolbar; }
    void RefreshToolbar() override
    {
        calls.add ("refresh");
        // Tells about the latest refresh alone; an earlier one from another thread is overwritten.
        refreshedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Counted last: a thread that sees the new count also sees the thread flag stored before
        // it.
        ++refreshes;
    }
    // The cast makes the entry end in 0 or 1, as in "viewport 1".
    void ShowViewport (bool show) override { calls.add ("viewport " + juce::String ((int) show)); }
    // Answers from the preset field, which ShowViewport does not change. The toolbar and the
    // current tab work the same way, so a test sets these states by hand.
    bool IsViewportShowing() override { return viewportShowing; }
    void StartAutoScroll() override { calls.add ("autoscroll start"); }
    void StopAutoScroll() override { calls.add ("autoscroll stop"); }
    // JUCE writes a point as "10, 20"; without the space the entry reads "view 10,20 smooth" or
    // "view 10,20 jump".
    void SetViewPosition (juce::Point<int> p, bool smooth) override { calls.add ("view " + p.toString().removeCharacters (" ") + (smooth ? " smooth" : " jump")); }
    void SetZoom (double factor) override { calls.add ("zoom " + juce::String (factor)); }
    int GetCurrentTab() override { return tab; }
    // The last argument is not recorded, and GetCurrentTab keeps its old answer. Showing tab 3
    // gives "tab 1 3".
    void ShowTabWindow (bool show, int newTab, bool) override { calls.add ("tab " + juce::String ((int) show) + " " + juce::String (newTab)); }
    bool IsComputerKeyboardShowing() override { return false; }
    void ShowComputerKeyboard (bool show) override { calls.add ("keyboard " + juce::String ((int) show)); }
    void ShowAboutBox() override { calls.add ("about"); }
    void AddModuleToolbarItem (juce::Component& widget) override { calls.add ("toolbar " + widget.getName()); }
    void ShowPresetDropList() override { calls.add ("preset list"); }
    // Leaves no entry, so comparing the call list cannot reveal this call; the same goes for
    // AskToInstallUpdates.
    void ShowSettings() override {}
    void NewPreset (bool force) override { calls.add ("new " + juce::String ((int) force)); }
    void AskToInstallUpdates() override {}

    juce::StringArray calls;
    juce::StringArray dialogs;   // every argument of each dialog, joined by "|"
    bool toolbar = false;
    bool viewportShowing = false;
    int tab = 2;
    std::atomic<int> refreshes { 0 };
    std::atomic<bool> refreshedOnMessageThread { false };
};

/** MIDI learning that records what it is asked. */
struct ControlMappingDouble : ControlMappingService
{
    bool IsLearning() override { return learning; }
    // Unlike the shell's preset answers, this state follows the call: IsLearning returns the new
    // value at once.
    void SetLearning (bool on) override { learning = on; calls.add ("learning " + juce::String ((int) on)); }
    // Accepts any target, even while learning is off, and does not record which control was named.
    bool SetLearnTarget (ZTComponent*, bool) override { calls.add ("target"); return true; }
    void UnlearnControl (ZTComponent*) override { calls.add ("unlearn"); }
    // Counted apart, so it does not appear among the calls.
    void UnlearnAll() override { ++unlearnAll; }
    // Asking for an unknown control adds an empty description under its pointer, so the size of
    // the map can exceed what the test put in.
    juce::String GetMappingDescription (ZTComponent* c) override { return descriptions[c]; }
    void PaintLearnHighlight (juce::Graphics&, juce::Component&) override {}

    bool learning = false;
    int unlearnAll = 0;
    juce::StringArray calls;
    std::map<ZTComponent*, juce::String> descriptions;
};

/** MPE rows kept by control, recording what it is asked. */
struct MPEMappingDouble : MPEMappingService
{
    // Records the request without making a row: HasMapping stays false for the control until the
    // test fills rows itself. Dimension 1, polarity 0 and mode 2 give "assign 1 0 2".
    void AssignControl (ZTComponent*, int dimension, int polarity, int relativeMode) override
    {
        calls.add ("assign " + juce::String (dimension) + " " + juce::String (polarity) + " " + juce::String (relativeMode));
    }
    // The row stays in place here too, so a mapping still exists after its removal was asked for.
    void RemoveMapping (ZTComponent*, bool withUndo) override { calls.add ("remove " + juce::String ((int) withUndo)); }
    bool HasMapping (ZTComponent* c) override { return rows.count (c) > 0; }
    bool GetMappingForControl (ZTComponent* c, MPEControlMapping& row) override
    {
        // Searched with find so that asking adds no row; when nothing is found, the caller's row
        // is left as it was.
        auto it = rows.find (c);

        if (it == rows.end())
            return false;

        row = it->second;
        return true;
    }
    void HandleMPEValue (int, int, double, double, bool) override {}
    void PaintMPEOverlay (juce::Graphics&, juce::Component&) override {}

    juce::StringArray calls;
    std::map<ZTComponent*, MPEControlMapping> rows;
};

struct HostDouble : InstanceHost
{
    // Counts only the switches to loading: true, false, true gives 2.
    void SetModuleLoading (bool loading) override { loadingCalls += loading ? 1 : 0; }
    void SetModuleFile (const juce::String& path) override { file = path; }

    int loadingCalls = 0;
    juce::String file;
};

struct ResourcesDouble : InstanceHost::Resources
{
    explicit ResourcesDouble (InstanceHost* h) : host (h) {}
    // Not owned: it shows which host the resources were made for.
    InstanceHost* host;
};

// Each double made here passes to the caller. The counter stays in the factory and can be read
// after the hosts are gone; it does not count resources.
struct HostFactoryDouble : InstanceHost::Factory
{
    std::unique_ptr<InstanceHost> CreateHost (ZTCore&) override { ++hostsMade; return std::make_unique<HostDouble>(); }
    std::unique_ptr<InstanceHost::Resources> CreateResources (InstanceHost* host) override { return std::make_unique<ResourcesDouble> (host); }
    int hostsMade = 0;
};

/** A placeholder that records its animation calls; it may own a widget, to show what goes when
    the container goes. */
struct PlaceholderDouble : LoadingPlaceholder
{
    bool StartAnimation() override { calls.add ("start"); return true; }
    void SetBusy (bool busy) override { calls.add ("busy " + juce::String ((int) busy)); }

    juce::StringArray calls;
    // Destroyed along with the placeholder, so the end of this component's life marks the end of
    // the placeholder's.
    std::unique_ptr<juce::Component> owned;
};

/** A temporary machine with one preferences user, as a plugin's processor holds it before it
    builds its core; the process runs as a plugin, not as the standalone application. */
struct InstanceFixture : ::testing::Test
{
    // Members are built before this body runs and destroyed after the destructor's body, so the
    // root exists from the first Retain to the last Release.
    InstanceFixture()  { ZTPrefs::Retain(); }
    ~InstanceFixture() override
    {
        // A test may end with more users than the one retained above. Releasing down to zero, not
        // just once, lets the next fixture start again from a single user.
        while (ZTPrefs::GetUserCount() > 0)
            ZTPrefs::Release();
    }

    TemporarySystemRoot root;
};

} // namespace olvane::test
