/*
 * Checks how automatable widgets are tied to the parameters a processor publishes to its host.
 * Without a pool, binding publishes the widgets' own parameters and fills the gaps; with a pool
 * created beforehand, it connects each widget to the parameter already published at its index.
 * Widgets have to be registered and made automatable before the bind. Published parameters outlive
 * the widgets, and both an interface rebuild and undo find a new widget through its component
 * name.
 */
#include "InstanceDoubles.h"
#include "TestWidget.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ZTComponentUndo.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "support/CapturingLogger.h"

#include <set>

using namespace olvane::test;

namespace
{
/** The automatable widgets of a module: one per index, named after it. */
struct AutomatedModule
{
    // Widgets are stored in the order given, not by index: { 3, 0, 1 } puts the widget for index 3
    // at position 0.
    AutomatedModule (ZTCore& core, std::initializer_list<int> indexes)
    {
        for (int index : indexes)
        {
            auto w = std::make_unique<TestWidget> (&core);
            // This name and the display name differ in case, so a check can tell which of them was
            // used: parameters show the display name, while a rebuild looks for this one.
            w->SetName ("control " + juce::String (index));
            w->SetDisplayName ("Control " + juce::String (index));
            // The container is handed a plain pointer; ownership stays with the widgets vector.
            core.GetContainer()->RegisterComponent (w.get());
            w->MakeAutomatable (index);
            widgets.push_back (std::move (w));
        }
    }

    std::vector<std::unique_ptr<TestWidget>> widgets;
};
} // namespace

TEST (ParameterPool, WithoutPoolTheWidgetsOwnParametersArePublishedWithFillers)
{
    // Locals are destroyed in reverse, so the widgets go before the core they were given, and the
    // processor with its parameters goes last.
    TestProcessor processor;
    ZTCore core;
    AutomatedModule module (core, { 3, 0, 1 });

    core.GetContainer()->BindAutoParameters (&processor);

    const auto& published = processor.getParameters();
    // The highest index is 3, which makes four places. No widget has index 2, so that place gets a
    // filler with an empty name.
    ASSERT_EQ (published.size(), 4);
    EXPECT_EQ (published[0], module.widgets[1]->GetHostParameter());
    EXPECT_EQ (published[1], module.widgets[2]->GetHostParameter());
    EXPECT_EQ (published[3], module.widgets[0]->GetHostParameter());
    EXPECT_EQ (published[2]->getName (100), "");
    EXPECT_FALSE (published[2]->isMetaParameter());

    // Hosts tell parameters apart by id: each one's is its place, the filler's too.
    for (int i = 0; i < published.size(); ++i)
        EXPECT_EQ (dynamic_cast<AutoParameter*> (published[i])->getParameterID(), AutoParameter::IdForPlace (i));

    // The processor owns them now: widgets going leave them alone (the sanitizers see no double
    // free when the processor goes).
    module.widgets.clear();
    // Reads a parameter after its widget is gone, so a parameter freed along with the widget would
    // be noticed here.
    EXPECT_FALSE (published[0]->isMetaParameter());
}

TEST (ParameterPool, ThePoolIsMadeOnceAndBoundByIndex)
{
    TestProcessor processor;
    ZTCore core;
    auto& container = *core.GetContainer();

    container.CreateAutoParameterPool (&processor);
    // The repeated call has to add nothing, or the processor would publish twice the pool size.
    container.CreateAutoParameterPool (&processor);
    ASSERT_EQ (processor.getParameters().size(), ZTContainer::poolSize);

    AutomatedModule module (core, { 0, 1, 3 });
    container.BindAutoParameters (&processor);

    const auto& published = processor.getParameters();
    ASSERT_EQ (published.size(), ZTContainer::poolSize);

    // One id per place, "p000" to "p511", none twice: LV2 hosts know the parameters by it.
    std::set<juce::String> ids;

    for (int i = 0; i < published.size(); ++i)
        ids.insert (dynamic_cast<AutoParameter*> (published[i])->getParameterID());

    // A set drops duplicates, so its size equals the pool's only when no id occurs twice.
    EXPECT_EQ (ids.size(), (size_t) ZTContainer::poolSize);
    // Three digits make text order agree with number order. Without the zeros, "p99" would sort
    // last, after "p511".
    EXPECT_EQ (*ids.begin(), "p000");
    EXPECT_EQ (*ids.rbegin(), "p511");

    for (int i : { 0, 1, 3 })
    {
        auto* p = dynamic_cast<AutoParameter*> (published[i]);
        // Index 3 belongs to the third widget, at position 2, because nothing was made for index
        // 2.
        auto* widget = module.widgets[(size_t) (i == 3 ? 2 : i)].get();
        EXPECT_EQ (p->GetControl(), widget) << i;
        EXPECT_EQ (widget->GetHostParameter(), p) << i;
        EXPECT_EQ (p->getName (100), "Control " + juce::String (i));
    }

    EXPECT_EQ (dynamic_cast<AutoParameter*> (published[2])->GetControl(), nullptr);
    EXPECT_EQ (published[2]->getName (100), "");
    EXPECT_FALSE (published[4]->isMetaParameter());
    EXPECT_TRUE (container.GetAutoParameterPool().isEmpty());

    // The pool was used up: a later bind on a processor with parameters does nothing.
    AutomatedModule later (core, { 5 });
    container.BindAutoParameters (&processor);
    EXPECT_EQ (dynamic_cast<AutoParameter*> (published[5])->GetControl(), nullptr);
}

TEST (ParameterPool, AnIndexBeyondThePoolIsSkippedAndLogged)
{
    CapturingLogger log;
    TestProcessor processor;
    ZTCore core;
    auto& container = *core.GetContainer();
    container.CreateAutoParameterPool (&processor);

    AutomatedModule module (core, { 1, 600 });
    // Noted before the bind, to show that the skipped widget keeps the parameter it made for
    // itself.
    auto* own = module.widgets[1]->GetHostParameter();
    container.BindAutoParameters (&processor);

    EXPECT_EQ (module.widgets[1]->GetHostParameter(), own);
    EXPECT_TRUE (log.containsSubstring ("no pool entry for parameter index 600"));
    // Skipping index 600 does not end the bind: the widget for index 1 is still connected.
    EXPECT_EQ (dynamic_cast<AutoParameter*> (processor.getParameters()[1])->GetControl(), module.widgets[0].get());
}

TEST (ParameterPool, AnInterfaceRebuildHandsEachParameterToTheNewWidgetOfItsName)
{
    TestProcessor processor;
    ZTCore core;
    // Allocated by hand because the old widgets have to die in the middle of the test, while the
    // core and the processor live on.
    auto* module = new AutomatedModule (core, { 0, 1 });
    core.GetContainer()->BindAutoParameters (&processor);

    // Detached while the old widgets still exist; from here the returned collection carries the
    // parameters across their deletion.
    auto handedOver = core.GetGuiManager()->DetachAutoParameters();
    ASSERT_EQ (handedOver.size(), 2u);
    delete module;

    AutomatedModule rebuilt (core, {});
    auto fresh = std::make_unique<TestWidget> (&core);
    // This widget is never made automatable, so a parameter it has afterwards can only come from
    // the handover.
    fresh->SetName ("control 1");
    core.GetContainer()->RegisterComponent (fresh.get());
    core.GetGuiManager()->ReattachAutoParameters (handedOver);

    EXPECT_EQ (fresh->GetHostParameter(), processor.getParameters()[1]);
    // Nothing took the name "control 0", so its parameter stays published but controls nothing.
    EXPECT_EQ (dynamic_cast<AutoParameter*> (processor.getParameters()[0])->GetControl(), nullptr);
}

TEST (ParameterPool, UndoFindsTheWidgetRecreatedUnderItsName)
{
    ZTCore core;
    auto first = std::make_unique<TestWidget> (&core);
    first->SetName ("cutoff");
    core.GetContainer()->RegisterComponent (first.get());

    auto& undo = *core.GetUndoManager();
    undo.beginNewTransaction();
    // The undo manager takes ownership of the action and performs it at once. That first run must
    // not set the value, as the next check shows.
    undo.perform (new ZTComponentUndo (&core, first.get(), 0.2, 0.7, true));
    EXPECT_TRUE (first->setValues.empty());

    // The widget the action was made with is gone before undo runs, so a stored pointer to it
    // would be of no use.
    first.reset();
    auto second = std::make_unique<TestWidget> (&core);
    second->SetName ("cutoff");
    core.GetContainer()->RegisterComponent (second.get());

    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (undo.redo());
    // Undo sets the old value 0.2 and redo the new value 0.7, both on the second widget.
    EXPECT_EQ (second->setValues, (std::vector<double> { 0.2, 0.7 }));
}
