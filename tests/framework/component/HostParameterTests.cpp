/*
 * Drives widgets and their host parameters against each other in both directions, then undoes and
 * redoes widget values. A value set on a parameter from the audio thread waits in the core's queue
 * until drainUpdates runs, so such tests drain before they look at the widget. In the other
 * direction a recording processor writes down what a host would hear when a widget pushes a value
 * or opens a gesture. Ownership runs through all of it: a parameter may belong to its widget, to a
 * processor or to the test, and either side may go first.
 */
#include "InstanceDoubles.h"
#include "TestWidget.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTCore.h"
#include "support/AudioThread.h"
#include "support/UpdateQueue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace olvane::test;

namespace
{
    /** A widget that answers its shown value as its normalised value. */
    class ParameterValueWidget : public TestWidget
    {
    public:
        using TestWidget::TestWidget;
        double GetNormalisedValue() override { return shown; }
        // Plain values run on a scale of ten, so a default of 4.0 becomes 0.4. GetNormalisedValue
        // bypasses this division: a shown value of 0.5 goes to the host as 0.5, not 0.05.
        double ValueToNormalised (double v) override { return v / 10.0; }
        int GetNumSteps() override { return steps; }
        bool IsDiscrete() override { return steps > 0; }
        int steps = 0;
    };

    /** A push button as the framework builds one: a JUCE button with a ZTComponent part. */
    class ButtonWidget : public juce::Button, public ZTComponent
    {
    public:
        ButtonWidget() : juce::Button ({}), ZTComponent (nullptr, this) {}
        void paintButton (juce::Graphics&, bool, bool) override {}
        // Records the call without applying it, so a test can count how often the parameter really
        // reached the button.
        void SetValue (double value, bool, bool, bool) override { values.push_back (value); }
        std::vector<double> values;
    };

    /** A real JUCE processor that publishes parameters and records what its listeners hear. */
    struct RecordingProcessor : olvane::test::SilentProcessor, juce::AudioProcessorListener
    {
        RecordingProcessor() { addListener (this); }
        // The destructor body runs before the base classes are torn down, so the processor still
        // exists when the listener is removed.
        ~RecordingProcessor() override { removeListener (this); }

        // Values and gestures go into one list as text, so a single comparison checks both their
        // content and their order.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override { heard.add ("value " + juce::String (v)); }
        void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { heard.add ("begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { heard.add ("end"); }

        juce::StringArray heard;
    };
} // namespace

TEST (AutoParameter, NamesStepsAndDefaultsBoundAndUnbound)
{
    struct Case { const char* name; const char* label; int maximum; const char* result; };
    // The label is appended in brackets unless it is empty or repeats the name. The maximum counts
    // characters, not bytes: "Grün" cut to 3 keeps "Grü", which takes four bytes in UTF-8. Zero
    // and negative limits give an empty name.
    const Case cases[] = {
        { "Cutoff", "", 100, "Cutoff" }, { "Cutoff", "Cutoff", 100, "Cutoff" },
        { "Cutoff", "Hz", 100, "Cutoff (Hz)" }, { "Cutoff", "Hz", 3, "Cut" },
        { "Cutoff", "Hz", 0, "" }, { "Cutoff", "Hz", -1, "" }, { "Grün", "", 3, "Grü" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoParameter ("p000", juce::String::fromUTF8 (c.name), c.label, nullptr).getName (c.maximum),
                   juce::String::fromUTF8 (c.result)) << c.name << " " << c.label << " " << c.maximum;

    AutoParameter unbound ("p000", "p", "", nullptr);
    // The largest 32-bit int is the step count JUCE gives a parameter that has no steps of its
    // own.
    EXPECT_EQ (unbound.getNumSteps(), 0x7FFFFFFF);
    EXPECT_FALSE (unbound.isDiscrete());
    EXPECT_EQ (unbound.getDefaultValue(), 0.0f);
    EXPECT_FALSE (unbound.isMetaParameter());
    EXPECT_EQ (unbound.getLabel(), "");
    // Without a widget there is nothing to interpret the text, so even a readable number gives 0.
    EXPECT_EQ (unbound.getValueForText ("0.5"), 0.0f);

    auto widget = std::make_unique<ParameterValueWidget>();
    widget->steps = 5;
    widget->defaultValue = 4.0;
    AutoParameter bound ("p000", "p", "", widget.get());
    EXPECT_EQ (bound.getNumSteps(), 5);
    EXPECT_TRUE (bound.isDiscrete());
    EXPECT_EQ (bound.getDefaultValue(), 0.4f);
    EXPECT_TRUE (bound.isMetaParameter());

    widget.reset();   // orphaned: behaves as unbound
    EXPECT_FALSE (bound.isMetaParameter());
    EXPECT_EQ (bound.getNumSteps(), 0x7FFFFFFF);
    // With the widget gone the parameter still has to store the host's value itself, because the
    // host reads it back.
    bound.setValue (0.3f);
    EXPECT_EQ (bound.getValue(), 0.3f);
}

TEST (AutoParameter, AButtonParameterSnapsAndLeavesTheWidgetAloneWhenNothingChanges)
{
    ButtonWidget button;
    AutoParameter parameter ("p000", "Push", "", &button);
    ASSERT_TRUE (parameter.IsButton());

    // The threshold is 0.5, inclusive. From a stored 0, 0.49 snaps to 0 and changes nothing, 0.5
    // snaps to 1 and is sent, 0.7 is still 1 and is not sent, and 0.2 goes back to 0 and is sent.
    const std::pair<float, float> steps[] = { { 0.49f, 0.0f }, { 0.5f, 1.0f }, { 0.7f, 1.0f }, { 0.2f, 0.0f } };

    for (auto [given, stored] : steps)
    {
        parameter.setValue (given);
        EXPECT_EQ (parameter.getValue(), stored) << given;
    }

    EXPECT_EQ (button.values, (std::vector<double> { 1.0, 0.0 })) << "only the two real changes reach the widget";
    EXPECT_FALSE (AutoParameter ("p000", "Knob", "", nullptr).IsButton());
}

TEST (AutoParameter, TheHostsValueReachesTheWidgetThroughTheQueueFromTheAudioThread)
{
    ZTCore core;
    ParameterValueWidget widget (&core);
    AutoParameter parameter ("p000", "Level", "", &widget);

    AudioThread::run ([&] { parameter.setValue (0.25f); });
    // The new value is still queued here; a widget already showing 0.25 would have been changed
    // from the audio thread.
    EXPECT_EQ (widget.shown, 0.0);

    drainUpdates (core);
    EXPECT_EQ (widget.shown, 0.25);
}

// The module sets a widget's value on its own thread when it makes it; the widget shows it only
// after the next drain. A value that comes later (a host's restored state or parameter) must not
// be overwritten by that older one, or the widget and the saved state lose the restored value.
TEST (AutoParameter, AValueLeftOffTheMessageThreadNeverOverwritesALaterOne)
{
    struct Case
    {
        const char* name;
        std::function<void (ParameterValueWidget&, AutoParameter&)> later;
    };

    const Case cases[] {
        { "a state's value on the message thread", [] (auto& widget, auto&) { widget.SetValueThreadSafe (0.75, true, true, false, false); } },
        { "a normalised value on the message thread", [] (auto& widget, auto&) { widget.SetNormalisedValueThreadSafe (0.75, true, true, false); } },
        { "the host's value on the message thread", [] (auto&, auto& parameter) { parameter.setValue (0.75f); } },
        { "the host's value from its audio thread", [] (auto&, auto& parameter) { AudioThread::run ([&] { parameter.setValue (0.75f); }); } },
    };

    for (const auto& c : cases)
    {
        // A fresh core for each case keeps queued values from leaking into the next one.
        ZTCore core;
        ParameterValueWidget widget (&core);
        AutoParameter parameter ("p000", "Level", "", &widget);

        // Leaves 0.5 pending in the queue. If the drain below applied it after the later 0.75, the
        // widget would end at 0.5.
        AudioThread::run ([&] { widget.SetValueThreadSafe (0.5, true, false, false, false); });
        c.later (widget, parameter);
        drainUpdates (core);
        EXPECT_EQ (widget.shown, 0.75) << c.name;
    }
}

TEST (AutoParameter, AttachingDeletesOnlyAParameterTheWidgetStillOwns)
{
    ParameterValueWidget widget;
    widget.SetDisplayName ("Drive");
    widget.MakeAutomatable (3);
    EXPECT_EQ (widget.parameterIndex, 3);
    ASSERT_NE (widget.GetHostParameter(), nullptr);
    EXPECT_EQ (widget.GetHostParameter()->getName (100), "Drive");

    auto* own = widget.GetHostParameter();
    widget.MakeAutomatable (4);
    EXPECT_EQ (widget.GetHostParameter(), own) << "made once";

    // The processor's parameters are owned here; the sanitizers catch a wrong delete.
    auto published = std::make_unique<AutoParameter> ("p000", "", "", nullptr);
    auto later = std::make_unique<AutoParameter> ("p000", "", "", nullptr);

    // From here on the pointer in own is dangling and must not be used.
    published->AttachControl (&widget);   // the widget's own parameter goes
    EXPECT_EQ (widget.GetHostParameter(), published.get());
    EXPECT_TRUE (published->isMetaParameter());

    // Deleting the replaced parameter here would free it a second time when its unique_ptr goes
    // out of scope.
    later->AttachControl (&widget);       // the published one stays with its owner
    EXPECT_EQ (widget.GetHostParameter(), later.get());

    later->AttachControl (nullptr);
    EXPECT_EQ (widget.GetHostParameter(), nullptr);
    EXPECT_FALSE (later->isMetaParameter());

    later->AttachControl (&widget);
    // Detach may clear the widget's pointer only if that pointer still names the detaching
    // parameter.
    published->Detach();                  // its binding is stale: the widget keeps the later one
    EXPECT_EQ (published->getName (100), "");
    EXPECT_EQ (widget.GetHostParameter(), later.get());
    later->Detach();
    EXPECT_EQ (widget.GetHostParameter(), nullptr);

    // A widget taking its own parameter hands it over; one that keeps it deletes it with itself.
    ParameterValueWidget handing;
    handing.MakeAutomatable (0);
    // The widget must forget the parameter as it hands it over, or both it and the unique_ptr
    // would delete it.
    std::unique_ptr<AutoParameter> taken (handing.TakeHostParameter());
    EXPECT_NE (taken, nullptr);
    EXPECT_EQ (handing.GetHostParameter(), nullptr);

    ParameterValueWidget keeping;
    // Nothing is asserted; the widget's destruction at the end of the scope is the check.
    keeping.MakeAutomatable (1);
}

TEST (AutoParameter, WidgetValuesReachTheHostOnlyWhenTheyChange)
{
    RecordingProcessor processor;
    ZTCore core;
    ParameterValueWidget widget (&core);
    auto* parameter = new AutoParameter ("p000", "Level", "", &widget);
    // The processor takes ownership, so the raw pointer is not deleted here.
    processor.addParameter (parameter);
    parameter->AttachControl (&widget);

    widget.shown = 0.5;
    widget.PushValueToHost (true);
    // The value is still 0.5, so this second push adds neither a value nor a gesture.
    widget.PushValueToHost (true);
    EXPECT_EQ (processor.heard, juce::StringArray ({ "begin", "value 0.5", "end" }));
    EXPECT_EQ (parameter->getValue(), 0.5f);

    processor.heard.clear();
    widget.shown = 0.75;
    AudioThread::run ([&] { widget.NotifyHostThreadSafe(); });
    EXPECT_TRUE (processor.heard.isEmpty());
    drainUpdates (core);
    // The queued notification reports the bare value, without the begin and end that surround a
    // direct push.
    EXPECT_EQ (processor.heard, juce::StringArray ("value 0.75"));

    processor.heard.clear();
    widget.BeginHostGesture();
    widget.EndHostGesture();
    // No gesture is open any more, so this extra end must not reach the host.
    widget.EndHostGesture();
    EXPECT_EQ (processor.heard, juce::StringArray ({ "begin", "end" }));

    // The standalone application has no host.
    processor.heard.clear();
    const auto previous = juce::JUCEApplicationBase::createInstance;
    // JUCE takes the process for a standalone application when this function pointer is set. It is
    // global state, so it is put back before the expectations and before other tests run.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    widget.shown = 0.1;
    widget.PushValueToHost (true);
    widget.NotifyHostThreadSafe();
    ParameterValueWidget standalone;
    standalone.MakeAutomatable (0);
    juce::JUCEApplicationBase::createInstance = previous;

    EXPECT_TRUE (processor.heard.isEmpty());
    EXPECT_EQ (standalone.GetHostParameter(), nullptr);
    // The index is kept even though no parameter was made for it.
    EXPECT_EQ (standalone.parameterIndex, 0);

    // The processor owns the parameter, so the widget lets go of it before both are destroyed.
    widget.SetHostParameter (nullptr);
}

TEST (ZTComponentUndo, FindsTheWidgetByNameEvenWhenItWasMadeAnew)
{
    ZTCore core;
    ContainerDouble container;
    core.GetGuiManager()->SetContainer (&container);
    auto& undo = core.GetGuiManager()->GetUndoManager();

    auto widget = std::make_unique<ParameterValueWidget> (&core);
    widget->SetName ("Cutoff");
    container.components = { widget.get() };

    undo.beginNewTransaction ("Set Cutoff");
    // The undo manager owns the action and performs it at once. The final true makes that first
    // perform leave the widget alone.
    undo.perform (new ZTComponentUndo (&core, widget.get(), 0.2, 0.8, true));
    EXPECT_TRUE (widget->setValues.empty()) << "the widget had applied the change already";

    // The container still holds the old widget's address until it is refilled below, so nothing
    // may search it in between.
    widget = std::make_unique<ParameterValueWidget> (&core);
    widget->SetName ("Cutoff");
    container.components = { widget.get() };

    // The widget the action was created with no longer exists; the undo reaches the new one
    // through the shared name "Cutoff".
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (widget->shown, 0.2);
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ (widget->shown, 0.8);

    // A default value set from the control menu applies on its first perform.
    undo.beginNewTransaction ("Set Cutoff");
    undo.perform (new ZTComponentUndo (&core, widget.get(), 0.8, 0.0, false));
    EXPECT_EQ (widget->shown, 0.0);

    // Without the widget, or without a container, nothing happens and the history stays whole.
    container.components.clear();
    // JUCE clears the whole history when an action reports failure, so an action that finds no
    // widget still has to report success. The shown value stays 0.0 instead of returning to 0.8.
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (widget->shown, 0.0);

    core.GetGuiManager()->SetContainer (nullptr);
    ZTComponentUndo lone (&core, widget.get(), 1.0, 2.0, false);
    EXPECT_TRUE (lone.perform());
    EXPECT_EQ (lone.getSizeInUnits(), 40);
    EXPECT_EQ (widget->shown, 0.0);

    container.components.clear();
}
