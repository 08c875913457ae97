/*
 * Exercises the numbered calls a module makes to its host, in process and without loading a module
 * library. HostInstance plays the plugin: it owns the core, a container, a list of widgets that
 * serves as the id registry, and flags that record what the host asked of it. The tests call
 * ModuleHost with ids or raw pointers and then look at the widgets, audio buffers, undo history or
 * recorded calls. Much of the checking is about input that names nothing, is null or lies out of
 * range, and about calls from other threads.
 */
#include "framework/component/AutoParameter.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTControlDescriptor.h"
#include "framework/component/ZTCore.h"
#include "framework/host/CanvasSlotHandler.h"
#include "framework/host/JackSlotHandler.h"
#include "framework/host/KeyboardSlotHandler.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/PreferencePageSlotHandler.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/host/SoundSlotHandler.h"
#include "framework/host/ZTModule.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <thread>

namespace olvane::test
{
namespace
{
// The smallest component the host can address by id; it adds no behaviour of its own.
struct Widget : juce::Component, ZTComponent
{
    explicit Widget (ZTCore* instanceCore) : ZTComponent (instanceCore, this) {}
};

/** The module's side, in process: what the host hands back to it. */
struct RecordingModule : ZTModule
{
    void ApplyUndo (const char* name, double value, const void* data) override
    {
        // Reads the data block as text, so a block handed to the host must contain its terminating
        // zero.
        undoCalls.add (juce::String (name) + " " + juce::String (value) + " "
                       + (data != nullptr ? juce::String (static_cast<const char*> (data)) : juce::String ("null")));
        // Asked from inside the callback because the answer is true only while an undo or redo is
        // running.
        performingUndoRedo = host->QueryHost (2, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr);
    }

    // Set by the HostInstance constructor, and needed before the first undo, since ApplyUndo calls
    // through it.
    ZTHost* host = nullptr;
    juce::StringArray undoCalls;
    bool performingUndoRedo = false;
};

/** One plugin instance as the host sees it: a container of 800 x 500 with a registry. */
struct HostInstance : ModuleHostLink
{
    HostInstance()
    {
        container.setSize (800, 500);
        module.host = &host;
    }

    // The list owns the widget and FindComponent searches it, so a widget added here can be named
    // by id straight away. The reference stays good when the list grows, because the list holds
    // pointers.
    Widget& addWidget (juce::Rectangle<int> bounds)
    {
        auto* widget = widgets.add (new Widget (&core));
        widget->setBounds (bounds);
        container.addAndMakeVisible (widget);
        return *widget;
    }

    // The container is not in the list, so its own id finds nothing here.
    ZTComponent* FindComponent (int id) override
    {
        for (auto* w : widgets)
            if (w->GetId() == id)
                return w;

        return nullptr;
    }

    ZTComponent* GetContainer() override          { return &container; }
    ZTModule* GetModule() override                { return &module; }
    GuiManager* GetGuiManager() override          { return core.GetGuiManager(); }
    juce::MultiTimer* GetModuleTimer() override   { return &timer; }
    bool IsStandalone() override                  { return standalone; }
    juce::File GetPreferencesFolder() override    { return preferences; }
    void ShowViewport (bool on) override          { viewport = on; }
    void SetViewPosition (juce::Point<int> p, bool smooth) override { viewPosition = p; smoothScroll = smooth; }
    void AddModuleNote (const juce::String& text) override { notes.add (text); }
    bool HasPresetManager() override              { return presetManager; }

    // The callback is pure virtual in JUCE and has to exist; the tests look only at whether a
    // timer is running.
    struct Timer : juce::MultiTimer { void timerCallback (int) override {} };

    // Comes before the container and the widgets because they are built on it and must be
    // destroyed before it.
    ZTCore core;
    Widget container { &core };
    juce::OwnedArray<Widget> widgets;
    RecordingModule module;
    Timer timer;
    HostAudioState audio;
    // Declared after audio, which it is given by reference.
    ModuleHost host { *this, audio };
    bool standalone = false, presetManager = false;
    juce::File preferences;
    // Empty until the host first asks for a change, which tells "never called" apart from
    // "switched off".
    std::optional<bool> viewport;
    juce::Point<int> viewPosition { -1, -1 };
    bool smoothScroll = false;
    juce::StringArray notes;
};
} // namespace

TEST (ModuleHostSlots, AnIdThatNamesNothingChangesNothingAndAnswersNothing)
{
    HostInstance instance;
    auto& bystander = instance.addWidget ({ 10, 20, 30, 40 });
    // Far above the ids handed out so far, so no widget made in this test can get it.
    const int neverIssued = ZTComponent::NextId() + 1000;
    auto& host = instance.host;

    // Slots for one widget kind also ignore a component of any other kind: the bystander.
    struct Row
    {
        const char* slot;
        std::function<double (ZTHost&, int)> call;
        // When set, the row is also tried with the bystander's id, which exists but belongs to the
        // wrong kind of widget.
        bool kindSpecific = false;
    };

    const int other = bystander.GetId();
    auto containerRow = [] (const char* slot, std::function<double (ZTHost&, int)> call) { return Row { slot, std::move (call), true }; };

    // Each call is turned into a number so that one check fits all: a slot without a result gives
    // 0.0, and a false answer becomes 0.0 as well.
    const Row rows[] = {
        { "12 ZoomToComponent",   [] (ZTHost& h, int id) { h.ZoomToComponent (id, 2.0); return 0.0; } },
        { "13 AddToToolbar",      [] (ZTHost& h, int id) { h.AddToToolbar (id); return 0.0; } },
        { "26 ComponentSetValue", [] (ZTHost& h, int id) { h.ComponentSetValue (id, 0.5, true); return 0.0; } },
        { "27 ComponentAddChild", [&] (ZTHost& h, int id) { return (double) h.ComponentAddChild (id, bystander.GetId()); } },
        { "27 child unknown",     [&] (ZTHost& h, int id) { return (double) h.ComponentAddChild (bystander.GetId(), id); } },
        { "28 ComponentRemoveChild", [&] (ZTHost& h, int id) { return (double) h.ComponentRemoveChild (id, bystander.GetId()); } },
        { "29",                   [] (ZTHost& h, int id) { h.Unused29 (id, 1); return 0.0; } },
        { "30 ComponentSetZOrder", [] (ZTHost& h, int id) { h.ComponentSetZOrder (id, 0); return 0.0; } },
        { "31 ComponentSetTransparency", [] (ZTHost& h, int id) { h.ComponentSetTransparency (id, 1.0); return 0.0; } },
        { "32 ComponentSetSkin",  [] (ZTHost& h, int id) { h.ComponentSetSkin (id, nullptr); return 0.0; } },
        { "33 ComponentSetEnabled", [] (ZTHost& h, int id) { h.ComponentSetEnabled (id, false); return 0.0; } },
        { "34 ComponentSetVisible", [] (ZTHost& h, int id) { h.ComponentSetVisible (id, false); return 0.0; } },
        { "35 ComponentSetPosition", [] (ZTHost& h, int id) { h.ComponentSetPosition (id, 1, 2); return 0.0; } },
        { "36 ComponentSetSize",  [] (ZTHost& h, int id) { h.ComponentSetSize (id, 3, 4); return 0.0; } },
        { "37 ComponentSetMouseForwarded", [] (ZTHost& h, int id) { h.ComponentSetMouseForwarded (id, true); return 0.0; } },
        { "38 ComponentDelete",   [] (ZTHost& h, int id) { h.ComponentDelete (id); return 0.0; } },
        { "39 ComponentMakeAutomatable", [] (ZTHost& h, int id) { h.ComponentMakeAutomatable (id, 7); return 0.0; } },
        { "40 ComponentSetNotUndoable", [] (ZTHost& h, int id) { h.ComponentSetNotUndoable (id); return 0.0; } },
        { "41 ComponentSetForwardClicksWhenDisabled", [] (ZTHost& h, int id) { h.ComponentSetForwardClicksWhenDisabled (id, true); return 0.0; } },
        { "42 ComponentToFront",  [] (ZTHost& h, int id) { h.ComponentToFront (id, false); return 0.0; } },
        { "43 ComponentToBack",   [] (ZTHost& h, int id) { h.ComponentToBack (id); return 0.0; } },
        containerRow ("269 ComponentContainerAddGroup", [] (ZTHost& h, int id) { h.ComponentContainerAddGroup (id, "g"); return 0.0; }),
        containerRow ("271 ComponentContainerRemoveGroup", [] (ZTHost& h, int id) { h.ComponentContainerRemoveGroup (id, "g"); return 0.0; }),
        containerRow ("272 ComponentContainerShowGroup", [] (ZTHost& h, int id) { h.ComponentContainerShowGroup (id, "g"); return 0.0; }),
        containerRow ("273 ComponentContainerAddToGroup", [&] (ZTHost& h, int id) { h.ComponentContainerAddToGroup (id, other, "g"); return 0.0; }),
        containerRow ("274 ComponentContainerRemoveFromGroup", [&] (ZTHost& h, int id) { h.ComponentContainerRemoveFromGroup (id, other, "g"); return 0.0; }),
        containerRow ("275 ComponentContainerAddChild", [&] (ZTHost& h, int id) { return (double) h.ComponentContainerAddChild (id, other); }),
        containerRow ("276 ComponentContainerAddChild2", [&] (ZTHost& h, int id) { return (double) h.ComponentContainerAddChild2 (id, other); }),
        containerRow ("277 ComponentContainerShowAll", [] (ZTHost& h, int id) { h.ComponentContainerShowAll (id); return 0.0; }),
    };

    instance.addWidget ({ 0, 0, 5, 5 });   // a sibling, so a z-order change would show

    for (const auto& row : rows)
    {
        // Zero, a negative number and an id never handed out.
        juce::Array<int> ids { 0, -5, neverIssued };

        if (row.kindSpecific)
            ids.add (other);

        for (const int id : ids)
        {
            SCOPED_TRACE (juce::String (row.slot) + " with id " + juce::String (id));
            EXPECT_EQ (row.call (host, id), 0.0);

            // The bystander is checked after each single call, so the trace names the slot and id
            // that disturbed it.
            EXPECT_EQ (bystander.getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
            EXPECT_TRUE (bystander.isVisible());
            EXPECT_TRUE (bystander.isEnabled());
            EXPECT_EQ (bystander.getAlpha(), 1.0f);
            EXPECT_TRUE (bystander.undoable);
            EXPECT_EQ (bystander.parameterIndex, -1);
            EXPECT_FALSE (bystander.IsMouseForwarded());
            EXPECT_FALSE (bystander.IsInToolbar());
            EXPECT_EQ (bystander.getParentComponent(), &instance.container);
            // It was added before the sibling and so sits at index 0; being brought to the front
            // would change that.
            EXPECT_EQ (instance.container.getIndexOfChildComponent (&bystander), 0);
            EXPECT_EQ (instance.widgets.size(), 2);
            EXPECT_NE (instance.viewport, std::optional<bool> (true));   // id 0 leaves zoom mode, by design
        }
    }

    // Looking an id up keeps every later id above it.
    EXPECT_GT (ZTComponent::NextId(), neverIssued);
}

TEST (ModuleHostSlots, ACreateSlotWhoseWidgetIsNotAdoptedDoesNothingMoreAndAnswersZero)
{
    // Without a container, and with a registry that refuses the widget: either way the widget is
    // gone when the slot gets its answer, so anything the slot did to it afterwards would touch
    // freed memory (the sanitizers catch that).
    struct NoContainer : HostInstance
    {
        ZTComponent* GetContainer() override { return nullptr; }
    };

    ZTControlDescriptor descriptor;
    std::strncpy (descriptor.name, "orphan", sizeof (descriptor.name) - 1);

    const std::pair<const char*, std::function<int (ZTHost&)>> rows[] = {
        { "44 KnobCreate",              [&] (ZTHost& h) { return h.KnobCreate (&descriptor, 0.0, 1.0, 0.5); } },
        { "58 ButtonCreate",            [&] (ZTHost& h) { return h.ButtonCreate (&descriptor); } },
        { "71 SliderCreate",            [&] (ZTHost& h) { return h.SliderCreate (&descriptor, 2, 0.0, 1.0, 0.5, 5); } },
        { "88 SwitchCreate",            [&] (ZTHost& h) { return h.SwitchCreate (&descriptor, 2); } },
        { "92 LabelCreate",             [&] (ZTHost& h) { return h.LabelCreate (&descriptor, "text"); } },
        { "115 LEDCreate",              [&] (ZTHost& h) { return h.LEDCreate (&descriptor); } },
        { "119 AnalogVUMeterCreate",    [&] (ZTHost& h) { return h.AnalogVUMeterCreate (&descriptor); } },
        { "120 DigitalCounterCreate",   [&] (ZTHost& h) { return h.DigitalCounterCreate (&descriptor, 4); } },
        { "124 EllipseCreate",          [&] (ZTHost& h) { return h.EllipseCreate (&descriptor); } },
        { "128 ImageCreate",            [&] (ZTHost& h) { return h.ImageCreate (&descriptor, true); } },
        { "172 LineCreate",             [&] (ZTHost& h) { return h.LineCreate (&descriptor); } },
        { "181 RectangleCreate",        [&] (ZTHost& h) { return h.RectangleCreate (&descriptor); } },
        { "186 ScrollbarCreate",        [&] (ZTHost& h) { return h.ScrollbarCreate (&descriptor, true, false); } },
        { "219 ToggleCreate",           [&] (ZTHost& h) { return h.ToggleCreate (&descriptor, 1, 0); } },
        { "222 VUMeterCreate",          [&] (ZTHost& h) { return h.VUMeterCreate (&descriptor); } },
        { "232 CurveCreate",            [&] (ZTHost& h) { return h.CurveCreate (&descriptor); } },
        { "270 ComponentContainerCreate", [&] (ZTHost& h) { return h.ComponentContainerCreate (&descriptor); } },
        { "278 ADSRCreate",             [&] (ZTHost& h) { return h.ADSRCreate (&descriptor); } },
    };

    // Its container member still exists although GetContainer answers null, so the child count can
    // be read for both instances.
    NoContainer noContainer;
    HostInstance refusingRegistry;   // its registry takes nothing

    // The cast gives both list entries the same pointer type, which the braced list needs.
    for (auto* instance : { static_cast<HostInstance*> (&noContainer), &refusingRegistry })
    {
        for (const auto& [slot, create] : rows)
        {
            SCOPED_TRACE (juce::String (slot) + (instance == &noContainer ? " without a container" : " refused by the registry"));
            // Zero is also the answer when a create call fails, so a module can tell it from the
            // id of a widget it got.
            EXPECT_EQ (create (instance->host), 0);
            EXPECT_EQ (instance->container.getNumChildComponents(), 0);
        }
    }
}

TEST (ModuleHostSlots, ComponentSlotsActOnTheComponentTheyName)
{
    HostInstance instance;
    auto& widget = instance.addWidget ({ 10, 20, 30, 40 });
    auto& other = instance.addWidget ({ 0, 0, 5, 5 });
    auto& host = instance.host;
    const int id = widget.GetId();

    host.ComponentSetPosition (id, 50, 60);
    host.ComponentSetSize (id, 70, 80);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (50, 60, 70, 80));

    // Transparency runs opposite to alpha, and values past either end are held there: 1.5 gives
    // alpha 0 and -0.5 gives alpha 1.
    host.ComponentSetTransparency (id, 1.5);
    EXPECT_EQ (widget.getAlpha(), 0.0f);
    host.ComponentSetTransparency (id, -0.5);
    EXPECT_EQ (widget.getAlpha(), 1.0f);

    host.ComponentSetNotUndoable (id);
    host.ComponentMakeAutomatable (id, 3);
    EXPECT_FALSE (widget.undoable);
    EXPECT_EQ (widget.parameterIndex, 3);

    // Adding takes the widget away from the container it was in, while removing leaves it without
    // a parent and does not put it back.
    EXPECT_TRUE (host.ComponentAddChild (id, other.GetId()));
    EXPECT_EQ (other.getParentComponent(), &widget);
    EXPECT_TRUE (host.ComponentRemoveChild (id, other.GetId()));
    EXPECT_EQ (other.getParentComponent(), nullptr);

    host.ComponentSetVisible (id, false);
    EXPECT_FALSE (widget.isVisible());

    // The registry forgets a deleted widget through its deletion; here the test does.
    juce::WeakReference<ZTComponent> watch (&widget);
    host.ComponentDelete (id);
    // Passing false drops the pointer without deleting it. The slot has already deleted the
    // widget, and an entry left in the owning list would be deleted a second time when the
    // instance goes.
    instance.widgets.removeObject (&widget, false);
    EXPECT_EQ (watch.get(), nullptr);
}

TEST (ModuleHostSlots, SetValueShowsTheValueAndSetsAnAutomatedWidgetsParameterQuietly)
{
    struct ValueWidget : Widget
    {
        using Widget::Widget;
        // The flag is only ever raised, so one notification at any moment would still show at the
        // end.
        void SetValue (double v, bool, bool notifyModule, bool) override { value = v; notified |= notifyModule; }
        double GetValue() override                          { return value; }
        // A range of 0 to 10, which makes the 4.0 set below a parameter value of 0.4.
        double ValueToNormalised (double v) override        { return v / 10.0; }
        double value = 0.0;
        bool notified = false;
    };

    HostInstance instance;
    auto* widget = new ValueWidget (&instance.core);
    // Being in the list is enough for the lookup by id; the widget needs no parent for this test.
    instance.widgets.add (widget);

    // Creates the host parameter, so it has to come before the value is set for the parameter to
    // follow.
    instance.host.ComponentMakeAutomatable (widget->GetId(), 3);
    ASSERT_NE (widget->GetHostParameter(), nullptr);
    EXPECT_EQ (widget->parameterIndex, 3);

    instance.host.ComponentSetValue (widget->GetId(), 4.0, false);

    EXPECT_EQ (widget->value, 4.0);
    EXPECT_FALSE (widget->notified);
    // The value is shown without a bubble popping up for it.
    EXPECT_TRUE (widget->skipNextBubble);
    EXPECT_FLOAT_EQ (widget->GetHostParameter()->getValue(), 0.4f);
}

TEST (ModuleHostSlots, ZoomCentresTheComponentAndBadFactorsLeaveZoomMode)
{
    HostInstance instance;
    auto& widget = instance.addWidget ({ 300, 200, 100, 50 });

    instance.host.ZoomToComponent (widget.GetId(), 2.0);

    EXPECT_EQ (instance.viewport, std::optional<bool> (true));
    // The widget's centre is (350, 225), which at factor 2 becomes (700, 450). Taking off half of
    // the 800 x 500 view, (400, 250), leaves (300, 200).
    EXPECT_EQ (instance.viewPosition, juce::Point<int> (300, 200));
    EXPECT_FALSE (instance.smoothScroll);
    EXPECT_EQ (instance.container.getTransform().mat00, 2.0f);

    // The same factor again scrolls smoothly.
    instance.host.ZoomToComponent (widget.GetId(), 2.0);
    EXPECT_TRUE (instance.smoothScroll);

    // Factor 1 and id 0 are the ordinary ways out of zoom mode; zero, negative, not-a-number and
    // infinite factors must end there too.
    for (const auto& [id, factor] : std::initializer_list<std::pair<int, double>> {
             { widget.GetId(), 1.0 }, { 0, 2.0 }, { widget.GetId(), 0.0 }, { widget.GetId(), -2.0 },
             { widget.GetId(), std::nan ("") }, { widget.GetId(), HUGE_VAL } })
    {
        SCOPED_TRACE (juce::String (id) + " x " + juce::String (factor));
        // Zooms in first, so that every row starts in zoom mode and has something to leave.
        instance.host.ZoomToComponent (widget.GetId(), 2.0);
        instance.host.ZoomToComponent (id, factor);
        EXPECT_EQ (instance.viewport, std::optional<bool> (false));
        EXPECT_TRUE (instance.container.getTransform().isIdentity());
    }
}

namespace
{
// Gives the audio state a small float buffer and three buses, the last of them unusable. The state
// keeps a plain pointer to the buffer, so this object must live as long as the audio calls.
struct AudioSetup
{
    explicit AudioSetup (HostAudioState& audio)
    {
        buffer.clear();
        audio.floatBuffer = &buffer;
        audio.numInputChannels = audio.numOutputChannels = 4;
        // Each entry is the number of channels followed by the first channel.
        audio.inputBuses[0] = { 1, 0 };   // mono on channel 0
        audio.inputBuses[1] = { 2, 1 };   // stereo on channels 1 and 2
        audio.inputBuses[2] = { 2, 4 };   // starts past the last channel
        audio.outputBuses = audio.inputBuses;
        // The slots read and write this one position, which is why the tests look at index 3.
        audio.currentSample = 3;
    }

    juce::AudioBuffer<float> buffer { 4, 8 };
};
} // namespace

TEST (ModuleHostSlots, AudioBusesScaleAtTheModuleBoundary)
{
    HostInstance instance;
    AudioSetup setup (instance.audio);
    auto& host = instance.host;
    auto& buffer = setup.buffer;

    buffer.setSample (0, 3, 0.1f);
    buffer.setSample (1, 3, 0.2f);
    buffer.setSample (2, 3, -0.3f);

    // Input is multiplied by 5. The mono bus gives its one channel to both sides, so 0.1 arrives
    // as 0.5 left and right; bus 1 takes left from channel 1 and right from channel 2. Buses that
    // start past the last channel, were not set up or have an index out of range give silence.
    const struct { int bus; double left, right; } inputs[] = {
        { 0, 0.1f * 5.0, 0.1f * 5.0 },
        { 1, 0.2f * 5.0, -0.3f * 5.0 },
        { 2, 0.0, 0.0 },
        { 24, 0.0, 0.0 },
        { -1, 0.0, 0.0 },
        { 5, 0.0, 0.0 },
    };

    for (const auto& row : inputs)
    {
        // Neither start value is a possible answer, so an unusable bus has to write its zeros.
        double left = 99.0, right = 99.0;
        host.GetAudioInput (row.bus, &left, &right);
        EXPECT_DOUBLE_EQ (left, row.left) << row.bus;
        EXPECT_DOUBLE_EQ (right, row.right) << row.bus;
    }

    buffer.clear();
    // Output is multiplied by 0.2, the inverse of the input factor. A mono bus takes the average
    // of both sides, hence the 0.1 on their sum: (1 + 3) * 0.1 = 0.4.
    host.SetAudioOutput (0, 1.0, 3.0);
    host.SetAudioOutput (1, 0.5, -1.0);
    // Neither bus can be written, and the checks below show that no other channel receives the 9.0
    // instead.
    host.SetAudioOutput (24, 9.0, 9.0);
    host.SetAudioOutput (2, 9.0, 9.0);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), (float) ((1.0 + 3.0) * 0.1));
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), (float) (0.5 * 0.2));
    EXPECT_FLOAT_EQ (buffer.getSample (2, 3), (float) (-1.0 * 0.2));
    EXPECT_EQ (buffer.getSample (3, 3), 0.0f);
    // JUCE marks a buffer as silent after clear and may skip work on it, so writing a sample has
    // to take that mark off.
    EXPECT_FALSE (buffer.hasBeenCleared());

    // A double buffer takes the value unnarrowed.
    juce::AudioBuffer<double> doubles (4, 8);
    doubles.clear();
    instance.audio.floatBuffer = nullptr;
    instance.audio.doubleBuffer = &doubles;
    host.SetAudioOutput (1, 0.1, 0.0);
    // Compared exactly: a trip through float would change the last digits.
    EXPECT_EQ (doubles.getSample (1, 3), 0.1 * 0.2);

    // Without any buffer the outputs stay as they were.
    instance.audio.doubleBuffer = nullptr;
    // Unlike an unusable bus, a missing buffer leaves the caller's variables alone, so 7 and 8
    // must survive.
    double left = 7.0, right = 8.0;
    host.GetAudioInput (0, &left, &right);
    EXPECT_EQ (left, 7.0);
    EXPECT_EQ (right, 8.0);
}

TEST (ModuleHostSlots, OversampledOutputPassesTheFilterAndOnlyTheKeptSubSampleIsStored)
{
    HostInstance instance;
    AudioSetup setup (instance.audio);
    // One filter for each bus and side. The audio state holds only pointers to them, so both
    // arrays must outlive the calls.
    std::array<BiquadSection, HostAudioState::numBuses> left {}, right {};
    const BiquadSection lowPass { 0.25, 0.5, 0.25, -0.2, 0.1 };
    left.fill (lowPass);
    right.fill (lowPass);
    instance.audio.leftSections = left.data();
    instance.audio.rightSections = right.data();
    instance.audio.totalOversampling = 2;

    // A copy of the filter in its starting state, fed the same values in the same order to predict
    // the output.
    auto expected = lowPass;
    instance.audio.keepThisSubSample = false;
    instance.host.SetAudioOutput (0, 1.0, 1.0);
    EXPECT_EQ (setup.buffer.getSample (0, 3), 0.0f);
    // The dropped sub-sample has still been through the filter: (1 + 1) * 0.1 = 0.2 went in and
    // changed its memory. Without this step the next prediction would be off.
    expected.Process (0.2);

    instance.audio.keepThisSubSample = true;
    instance.host.SetAudioOutput (0, 0.5, 0.5);
    // The input is now (0.5 + 0.5) * 0.1 = 0.1, and the result also depends on the sub-sample
    // before it.
    EXPECT_FLOAT_EQ (setup.buffer.getSample (0, 3), (float) expected.Process (0.1));
    // Storing the bare 0.1 would mean the filter had been bypassed.
    EXPECT_NE (setup.buffer.getSample (0, 3), 0.1f);
}

TEST (ModuleHostSlots, MidiInputIsTheCurrentSamplesAndOutputGoesToTheHostBuffer)
{
    HostInstance instance;
    EXPECT_EQ (instance.host.GetMidiInput(), nullptr);

    juce::MidiBuffer input;
    instance.audio.midiInput = &input;
    EXPECT_EQ (instance.host.GetMidiInput(), &input);

    // Set before sending, because the message is stamped with the current sample.
    instance.audio.currentSample = 5;
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    instance.host.SendMidiMessage (&note);
    // A null message adds no event, so the count below stays at one.
    instance.host.SendMidiMessage (nullptr);

    ASSERT_EQ (instance.host.GetMidiOutput().getNumEvents(), 1);
    const auto event = *instance.host.GetMidiOutput().begin();
    EXPECT_EQ (event.samplePosition, 5);
    EXPECT_TRUE (event.getMessage().isNoteOn());
}

TEST (ModuleHostSlots, ModuleUndoIsSilentFirstThenHandsBackUndoAndRedo)
{
    HostInstance instance;
    auto& undoManager = instance.core.GetGuiManager()->GetUndoManager();

    ASSERT_TRUE (instance.host.AddUndoValue ("Cutoff", "Set Cutoff", 0.25, 0.75));
    // JUCE performs an action as soon as it is added. The module already has the new value then,
    // so that first run must not call it.
    EXPECT_TRUE (instance.module.undoCalls.isEmpty());
    EXPECT_EQ (undoManager.getUndoDescription(), "Set Cutoff");

    // Undo hands over the old value 0.25 and redo the new value 0.75; a value step carries no data
    // block.
    undoManager.undo();
    EXPECT_TRUE (instance.module.performingUndoRedo);
    undoManager.redo();
    EXPECT_EQ (instance.module.undoCalls, juce::StringArray ({ "Cutoff 0.25 null", "Cutoff 0.75 null" }));
    EXPECT_FALSE (instance.host.QueryHost (2, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr));

    // Data blocks are copied; null data and a negative size record no block.
    instance.module.undoCalls.clear();
    char before[] = "old", after[] = "new";
    // The sizes include the terminating zero, which ApplyUndo relies on to read the block as text.
    ASSERT_TRUE (instance.host.AddUndoData (nullptr, nullptr, before, (int) sizeof (before), after, (int) sizeof (after)));
    // Overwrites the originals, so "old" and "new" can come back later only from copies.
    before[0] = after[0] = 'x';
    ASSERT_TRUE (instance.host.AddUndoData ("Curve", "Edit", nullptr, 4, after, -3));
    // The two undos run newest first, Curve and then the unnamed step, and the redo repeats the
    // unnamed one. A null name comes back as empty text and a data step has the value 0, hence " 0
    // old".
    undoManager.undo();
    undoManager.undo();
    undoManager.redo();
    EXPECT_EQ (instance.module.undoCalls, juce::StringArray ({ "Curve 0 null", " 0 old", " 0 new" }));
}

TEST (ModuleHostSlots, HostQueries)
{
    HostInstance instance;
    CapturingLogger log;
    // Passes on the code and the two pointer arguments the queries below use, with zero for all
    // the others.
    auto query = [&] (int code, void* argument8, void* argument11)
    {
        return instance.host.QueryHost (code, 0, 0, 0, 0, 0, 0, argument8, 0, 0, argument11);
    };

    const char16_t wide[] = u"Grüße vom Modul";
    // Query 3 writes UTF-16 text to the log and answers false even though it did its work.
    EXPECT_FALSE (query (3, (void*) wide, nullptr));
    // The literal is split because the "e" would otherwise be read as another hex digit of the
    // escape before it.
    EXPECT_TRUE (log.contains (juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e vom Modul"))));

    instance.preferences = juce::File ("/home/user/.config/VaskelAudio/Fx");
    std::array<char, 2100> buffer;
    // The filler makes it visible which bytes the query writes.
    buffer.fill ('#');
    EXPECT_TRUE (query (4, nullptr, buffer.data()));
    EXPECT_STREQ (buffer.data(), "/home/user/.config/VaskelAudio/Fx/");
    // A short path is followed by zeros up to byte 2046, and byte 2047 is left alone. The path
    // itself gets a closing slash.
    EXPECT_EQ (buffer[2046], 0);
    EXPECT_EQ (buffer[2047], '#');

    // Longer than the buffer: the path is cut and still stops at byte 2046.
    instance.preferences = juce::File ("/" + juce::String::repeatedString ("p", 3000));
    buffer.fill ('#');
    EXPECT_TRUE (query (4, nullptr, buffer.data()));
    EXPECT_EQ (buffer[2046], 'p');
    EXPECT_EQ (buffer[2047], '#');
    // Without a buffer there is nothing to write, but the query still answers true.
    EXPECT_TRUE (query (4, nullptr, nullptr));

    int flags = -1;
    EXPECT_FALSE (query (5, &flags, nullptr));
    // It started at -1, so a value of zero or more shows that the query filled it in, although it
    // answered false.
    EXPECT_GE (flags, 0);

    EXPECT_FALSE (query (6, nullptr, nullptr));
    instance.standalone = true;
    EXPECT_TRUE (query (6, nullptr, nullptr));
    // A code the host does not know answers false.
    EXPECT_FALSE (query (99, nullptr, nullptr));

    EXPECT_STREQ (instance.host.GetPluginName(), "ZTPlugin");
}

TEST (ModuleHostSlots, SpecialPresetCategoriesIgnoreCaseAndNeedAPresetManager)
{
    HostInstance instance;
    // Without a preset manager even a correct name is not special.
    EXPECT_FALSE (instance.host.IsSpecialPresetCategory ("<Recent>"));

    instance.presetManager = true;
    // The angle brackets belong to the name, so plain "Recent" does not count, and neither do
    // empty or null names.
    const std::pair<const char*, bool> rows[] = {
        { "<recent>", true }, { "<FAVORITES>", true }, { "<All Presets>", true },
        { "Recent", false }, { "", false }, { nullptr, false },
    };

    for (const auto& [name, special] : rows)
        EXPECT_EQ (instance.host.IsSpecialPresetCategory (name), special) << (name != nullptr ? name : "null");
}

TEST (ModuleHostSlots, FileChoosersHandBackOnlyUsablePathsThatFitTheBuffer)
{
    HostInstance instance;
    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    // The temporary file only supplies an unused path, which is turned into a folder here.
    folder.createDirectory();
    const auto existing = folder.getChildFile ("patch.fxp");
    existing.replaceWithText ("x");

    std::optional<juce::File> answer;
    bool dialogFlagDuringChooser = false;
    // Stands in for the real dialog. It returns whatever answer holds at that moment, so each row
    // can pick its own result.
    instance.host.SetFileChooserRunner ([&] (const juce::String&, const juce::File&, const juce::String&, bool)
    {
        // Read while the chooser is running, since the flag has to be down again once the slot
        // returns.
        dialogFlagDuringChooser = instance.core.GetGuiManager()->IsFileDialogOpen();
        return answer;
    });

    const auto longName = folder.getChildFile (juce::String::repeatedString ("n", 2100));

    // Opening needs something that exists. Saving also takes a new name, provided its folder
    // exists and the path fits the buffer; a cancelled dialog gives neither.
    const struct { const char* name; std::optional<juce::File> chosen; bool open, save; } rows[] = {
        { "existing file",     existing,                             true,  true },
        { "existing folder",   folder,                               true,  true },
        { "new file",          folder.getChildFile ("new.fxp"),      false, true },
        { "new file, no folder", folder.getChildFile ("no/new.fxp"), false, false },
        { "too long",          longName,                             false, false },
        { "cancelled",         std::nullopt,                         false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        answer = row.chosen;
        char result[ModuleHost::maxPathBytes] = {};

        EXPECT_EQ (instance.host.ChooseFileToOpen ("Open", nullptr, nullptr, result), row.open);
        EXPECT_EQ (instance.host.ChooseFileToSave ("Save", "", "*.fxp", result), row.save);

        if (row.save)
        {
            // The save call ran last, so the buffer holds its path.
            EXPECT_EQ (juce::String::fromUTF8 (result), row.chosen->getFullPathName());
        }

        EXPECT_TRUE (dialogFlagDuringChooser);
        EXPECT_FALSE (instance.core.GetGuiManager()->IsFileDialogOpen());
    }

    answer = existing;
    // Even a usable file is refused when there is no buffer to put its path in.
    EXPECT_FALSE (instance.host.ChooseFileToOpen ("Open", nullptr, nullptr, nullptr));

    // Starts as true, so only a false answer from the slot can satisfy the check.
    bool offThread = true;
    std::thread other ([&]
    {
        char result[ModuleHost::maxPathBytes] = {};
        offThread = instance.host.ChooseFileToOpen ("Open", nullptr, nullptr, result);
    });
    // Nothing runs the message loop here, so the join returns only because the slot refuses
    // another thread at once and does not wait for the dialog.
    other.join();
    EXPECT_FALSE (offThread);
}

TEST (ModuleHostSlots, CallOnMessageThreadRunsTheFunctionThereAndHandsBackItsResult)
{
    HostInstance instance;
    // Static, so that the lambda can return its address without a capture; one with captures would
    // not convert to a function pointer.
    static int marker = 0;
    ZTMessageThreadFunction onMessageThread = [] (void* data) -> void*
    {
        *static_cast<bool*> (data) = juce::MessageManager::getInstance()->isThisTheMessageThread();
        return &marker;
    };

    bool ranThere = false;
    // Called on the message thread itself, the function runs directly, with no loop needed to
    // deliver it.
    EXPECT_EQ (instance.host.CallOnMessageThread (onMessageThread, &ranThere), &marker);
    EXPECT_TRUE (ranThere);

    ranThere = false;
    std::atomic<bool> done { false };
    void* result = nullptr;
    std::thread other ([&] { result = instance.host.CallOnMessageThread (onMessageThread, &ranThere); done = true; });

    // The other thread waits for its function, which needs this loop to run, so joining first
    // would block both. The loop gives up after about five seconds, 500 rounds of 10 ms.
    for (int i = 0; i < 500 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    other.join();
    EXPECT_EQ (result, &marker);
    EXPECT_TRUE (ranThere);
    // A null function is not called and gives a null result.
    EXPECT_EQ (instance.host.CallOnMessageThread (nullptr, nullptr), nullptr);
}

TEST (ModuleHostSlots, GuiTimersAndNotes)
{
    HostInstance instance;
    CapturingLogger log;

    instance.host.StartGuiTimer (0, 40);
    instance.host.StartGuiTimer (2, 100);
    EXPECT_TRUE (instance.host.IsGuiTimerRunning (0));
    EXPECT_TRUE (instance.host.IsGuiTimerRunning (2));
    instance.host.StopGuiTimer (0);
    instance.host.StopGuiTimer (2);
    EXPECT_FALSE (instance.host.IsGuiTimerRunning (0));
    // Two timers were started and stopped, yet the log has one line for each action: only timer 0,
    // the 40 ms one, is logged.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Starting GUI timer (40 ms).", "Stopping GUI timer." }));

    instance.host.AddModuleNote ("first");
    // A null note is dropped and not recorded as empty text.
    instance.host.AddModuleNote (nullptr);
    EXPECT_EQ (instance.notes, juce::StringArray ({ "first" }));
}

namespace
{
/** Every group's handler, answering 7 where a slot answers a number and recording the rest. */
struct GroupHandlers : KeyboardSlotHandler, SoundSlotHandler, CanvasSlotHandler, JackSlotHandler, PreferencePageSlotHandler
{
    int CreateKeyboard (ZTControlDescriptor*, int orientation) override  { calls.add ("keyboard " + juce::String (orientation)); return 7; }
    // Answers for note 60 alone, so a true result shows that the note number came through in the
    // right place.
    bool IsKeyboardNoteOn (int, int, int note) override                   { return note == 60; }
    int CreateSound (ZTControlDescriptor*) override                       { return 7; }
    double GetSoundSampleRate (int) override                              { return 44100.0; }
    // Returns the width it was given, which shows the argument arriving unchanged.
    int CreateCanvas (ZTControlDescriptor*, int width, int) override      { return width; }
    void AddJackToMultiJack (int jack, int multiJack) override            { calls.add ("jack " + juce::String (jack) + ">" + juce::String (multiJack)); }
    void AddPreferencePage (void* page) override                          { calls.add (page != nullptr ? "page" : "null page"); }

    juce::StringArray calls;
};
} // namespace

TEST (ModuleHostSlots, SlotGroupsOfLaterSubsystemsAnswerThroughTheirRegisteredHandler)
{
    HostInstance instance;
    auto& host = instance.host;
    GroupHandlers handlers;
    int page = 0;

    // The last column is the answer expected with a handler. The jack and preference page slots
    // return nothing, so their delivery shows only in the recorded calls.
    const struct { const char* slot; std::function<double()> call; double answered; } rows[] = {
        { "151 CreateKeyboard",     [&] { return (double) host.CreateKeyboard (nullptr, 2); },         7.0 },
        { "159 IsKeyboardNoteOn",   [&] { return (double) host.IsKeyboardNoteOn (1, 0, 60); },         1.0 },
        { "194 CreateSound",        [&] { return (double) host.CreateSound (nullptr); },               7.0 },
        { "202 GetSoundSampleRate", [&] { return host.GetSoundSampleRate (3); },                       44100.0 },
        { "223 CreateCanvas",       [&] { return (double) host.CreateCanvas (nullptr, 320, 200); },    320.0 },
        { "228 AddJackToMultiJack", [&] { host.AddJackToMultiJack (4, 5); return 0.0; },              0.0 },
        { "301 AddPreferencePage",  [&] { host.AddPreferencePage (&page); return 0.0; },              0.0 },
    };

    // Without handlers every slot answers nothing.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.slot);
        EXPECT_EQ (row.call(), 0.0);
    }

    // One object serves all five groups, each registered through its own interface.
    host.SetKeyboardSlotHandler (&handlers);
    host.SetSoundSlotHandler (&handlers);
    host.SetCanvasSlotHandler (&handlers);
    host.SetJackSlotHandler (&handlers);
    host.SetPreferencePageSlotHandler (&handlers);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.slot);
        EXPECT_EQ (row.call(), row.answered);
    }

    // One entry per call, because the round without handlers reached nobody. "page" rather than
    // "null page" shows that the pointer was passed on.
    EXPECT_EQ (handlers.calls, (juce::StringArray { "keyboard 2", "jack 4>5", "page" }));

    // A slot of a group the handler does not answer keeps the default.
    EXPECT_EQ (host.GetKeyboardOctaveForMiddleC (1), 0);

    // Registering null takes the handler away, and the slot goes back to answering 0.
    host.SetSoundSlotHandler (nullptr);
    EXPECT_EQ (host.CreateSound (nullptr), 0);
}
} // namespace olvane::test
