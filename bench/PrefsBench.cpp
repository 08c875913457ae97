// The preference pages as the panel builds them, anew at every opening and page switch: each
// framework page, and the mirror of a module page of 200 controls, against a plain component that
// makes the same children (same kinds, names and bounds) without reading anything.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "TestModuleProcessor.h"

#include "framework/component/GuiManager.h"
#include "framework/plugin/AccountPrefs.h"
#include "framework/plugin/CablePrefPage.h"
#include "framework/plugin/GeneralPrefs.h"
#include "framework/plugin/InterfacePrefs.h"
#include "framework/plugin/PluginPrefsPage.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Times the building and destroying of whole preference pages, each paired with a plain copy of
// the same children. For the page side a maker function returns a fresh page in every iteration.
// For the plain side one page from the same maker is first reduced to a list of recipes, and a
// bare component is then built from that list. All makers draw on one shared machine, which main
// creates and publishes through a global pointer before any benchmark runs.
constexpr int modulePageControls = 200;

/** One child of a page: what a plain component needs to make the same one. */
struct ChildRecipe
{
    // A child of no listed type falls to "other" and is copied as an empty component, so it still
    // counts as a child.
    enum Kind { toggle, textButton, slider, comboBox, textEditor, group, label, other } kind;
    juce::String name;
    juce::Rectangle<int> bounds;
    // Only a combo box sets this; it stays 0 for the other kinds.
    int items = 0;
};

// Reads direct children only, in child order; whatever a child contains itself is not recorded.
// The values are copies, so the page may be deleted afterwards.
std::vector<ChildRecipe> recipeOf (const juce::Component& page)
{
    std::vector<ChildRecipe> recipe;

    for (auto* c : page.getChildren())
    {
        // A class derived from one of these types matches its base, so a page's own button
        // subclass is copied as the stock button.
        auto kind = dynamic_cast<juce::ToggleButton*> (c) != nullptr  ? ChildRecipe::toggle
                  : dynamic_cast<juce::TextButton*> (c) != nullptr    ? ChildRecipe::textButton
                  : dynamic_cast<juce::Slider*> (c) != nullptr        ? ChildRecipe::slider
                  : dynamic_cast<juce::ComboBox*> (c) != nullptr      ? ChildRecipe::comboBox
                  : dynamic_cast<juce::TextEditor*> (c) != nullptr    ? ChildRecipe::textEditor
                  : dynamic_cast<juce::GroupComponent*> (c) != nullptr ? ChildRecipe::group
                  : dynamic_cast<juce::Label*> (c) != nullptr         ? ChildRecipe::label
                                                                      : ChildRecipe::other;
        auto* box = dynamic_cast<juce::ComboBox*> (c);
        recipe.push_back ({ kind, c->getName(), c->getBounds(), box != nullptr ? box->getNumItems() : 0 });
    }

    return recipe;
}

/** The baseline: a plain component owning freshly made children of the recipe. */
struct PlainPage : juce::Component
{
    // Labels and groups show their name as text, because the recipe carries no separate text.
    explicit PlainPage (const std::vector<ChildRecipe>& recipe)
    {
        for (const auto& r : recipe)
        {
            std::unique_ptr<juce::Component> made;

            switch (r.kind)
            {
                case ChildRecipe::toggle:     made = std::make_unique<juce::ToggleButton> (r.name); break;
                case ChildRecipe::textButton: made = std::make_unique<juce::TextButton> (r.name); break;
                case ChildRecipe::slider:     made = std::make_unique<juce::Slider> (r.name); break;
                case ChildRecipe::textEditor: made = std::make_unique<juce::TextEditor> (r.name); break;
                case ChildRecipe::group:      made = std::make_unique<juce::GroupComponent> (r.name, r.name); break;
                case ChildRecipe::label:      made = std::make_unique<juce::Label> (r.name, r.name); break;
                case ChildRecipe::comboBox:
                {
                    auto box = std::make_unique<juce::ComboBox> (r.name);
                    // Item ids start at 1 because a combo box reserves 0 for "nothing selected".
                    // With 3 items the ids are 1, 2 and 3; with 0 the loop adds nothing.
                    for (int i = 0; i < r.items; ++i)
                        box->addItem ("Item " + juce::String (i + 1), i + 1);
                    made = std::move (box);
                    break;
                }
                case ChildRecipe::other:      made = std::make_unique<juce::Component> (r.name); break;
            }

            made->setBounds (r.bounds);
            addAndMakeVisible (*made);
            // The parent does not own the children added to it, so the array takes them. It is
            // destroyed before the component base, and each child can still detach from its
            // parent.
            children.add (made.release());
        }
    }

    juce::OwnedArray<juce::Component> children;
};

/** A module's page of 200 ordinary controls with its own state. */
struct BenchModulePage : PrefPage
{
    BenchModulePage()
    {
        for (int i = 0; i < modulePageControls; ++i)
        {
            std::unique_ptr<juce::Component> made;
            const auto name = "control " + juce::String (i);

            // The remainder cycles through five kinds, giving 40 of each among 200 controls.
            switch (i % 5)
            {
                // Only multiples of 5 get here, so the state alternates: control 0 is on, 5 is
                // off, 10 is on.
                case 0: { auto t = std::make_unique<juce::ToggleButton> (name); t->setToggleState (i % 2 == 0, juce::dontSendNotification); made = std::move (t); break; }
                case 1: { auto s = std::make_unique<juce::Slider> (name); s->setRange (0.0, 10.0, 0.1); s->setValue (i % 10); made = std::move (s); break; }
                // The selection comes after the items, since it has to find the one with id 2.
                case 2: { auto c = std::make_unique<juce::ComboBox> (name); for (int k = 1; k <= 4; ++k) c->addItem ("Choice " + juce::String (k), k); c->setSelectedId (2, juce::dontSendNotification); made = std::move (c); break; }
                case 3: made = std::make_unique<juce::Label> (name, "Caption " + juce::String (i)); break;
                default: made = std::make_unique<juce::TextButton> (name); break;
            }

            made->setName (name);
            // Ten columns by twenty rows: control 199 sits at x 540, y 456 and ends at 598 by 478,
            // just inside the 600 by 480 page.
            made->setBounds ((i % 10) * 60, (i / 10) * 24, 58, 22);
            addAndMakeVisible (*made);
            controls.add (made.release());
        }

        setSize (600, 480);
    }

    juce::OwnedArray<juce::Component> controls;
};

struct PrefsMachine
{
    // The processor is made in the body, once JUCE and the temporary machine exist. The cable
    // switch is set on the shared preferences before any page is built.
    PrefsMachine()
    {
        processor = olvane::bench::MakeTestModuleProcessor ("bench_prefs");
        ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables = true;
    }

    ~PrefsMachine()
    {
        // Member order alone would destroy the module page and the seams first; this makes the
        // processor go before them.
        processor.reset();
    }

    ZTCore& core()                       { return *processor->GetCore(); }

    // Declared first so that it is constructed before, and destroyed after, everything here that
    // uses JUCE.
    juce::ScopedJuceInitialiser_GUI juce;
    BenchMachine machine;
    std::unique_ptr<ZtpluginAudioProcessor> processor;
    PrefsSeams seams;
    // Built once and mirrored by every module page benchmark, so creating these controls is not
    // part of the timing.
    BenchModulePage modulePage;
};

// Null until main sets it; the makers dereference it without a check.
PrefsMachine* theMachine = nullptr;   // lives in main

template <typename Make>
void buildPage (benchmark::State& state, Make&& make)
{
    for (auto _ : state)
    {
        // The page dies at the end of each iteration, so its destruction is timed along with its
        // construction.
        auto page = make();
        benchmark::DoNotOptimize (page.get());
    }

    // Posted combo-box selections of the pages made are delivered, not piled up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

template <typename Make>
void buildPlain (benchmark::State& state, Make&& make)
{
    // Runs once, outside the timed loop. The temporary page lives just until the recipe is
    // complete.
    const auto recipe = recipeOf (*make());

    for (auto _ : state)
    {
        // Built and destroyed within the iteration, as the real page is, so both sides time the
        // same span.
        PlainPage page (recipe);
        benchmark::DoNotOptimize (&page);
    }
}

// These return deduced types, so they must be defined above the benchmarks that pass them on.
auto makeGeneral()   { return std::make_unique<GeneralPrefs> (theMachine->core(), theMachine->seams); }
auto makeInterface() { return std::make_unique<InterfacePrefs> (theMachine->core()); }
auto makeCables()    { return std::make_unique<CablePrefPage> (theMachine->core()); }
auto makeAccount()   { return std::make_unique<AccountPrefs> (theMachine->core().GetGuiManager(), theMachine->core(), nullptr, theMachine->seams); }
auto makeMirror()    { return std::make_unique<PluginPrefsPage> (theMachine->modulePage); }

// Both halves of a pair take the same maker, which keeps the plain copy in step when a page
// changes.
void Prefs_General (benchmark::State& s)      { buildPage (s, makeGeneral); }
void Plain_General (benchmark::State& s)      { buildPlain (s, makeGeneral); }
void Prefs_Interface (benchmark::State& s)    { buildPage (s, makeInterface); }
void Plain_Interface (benchmark::State& s)    { buildPlain (s, makeInterface); }
void Prefs_Cables (benchmark::State& s)       { buildPage (s, makeCables); }
void Plain_Cables (benchmark::State& s)       { buildPlain (s, makeCables); }
void Prefs_Account (benchmark::State& s)      { buildPage (s, makeAccount); }
void Plain_Account (benchmark::State& s)      { buildPlain (s, makeAccount); }
void Prefs_ModuleMirror (benchmark::State& s) { buildPage (s, makeMirror); }
void Plain_ModuleMirror (benchmark::State& s) { buildPlain (s, makeMirror); }
} // namespace

// Registration happens before main and stores only the function and its name; no page is made yet.
BENCHMARK (Prefs_General)->Unit (benchmark::kMicrosecond);
BENCHMARK (Plain_General)->Unit (benchmark::kMicrosecond);
BENCHMARK (Prefs_Interface)->Unit (benchmark::kMicrosecond);
BENCHMARK (Plain_Interface)->Unit (benchmark::kMicrosecond);
BENCHMARK (Prefs_Cables)->Unit (benchmark::kMicrosecond);
BENCHMARK (Plain_Cables)->Unit (benchmark::kMicrosecond);
BENCHMARK (Prefs_Account)->Unit (benchmark::kMicrosecond);
BENCHMARK (Plain_Account)->Unit (benchmark::kMicrosecond);
BENCHMARK (Prefs_ModuleMirror)->Unit (benchmark::kMicrosecond);
BENCHMARK (Plain_ModuleMirror)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    PrefsMachine shared;
    // Must precede the run, and the machine must outlive it, as it does by being a local of main.
    theMachine = &shared;
    // Each pair names a page benchmark and then its baseline. The strings repeat the registered
    // function names, so renaming a function means changing it here too.
    return olvane::bench::RatioReporter::run (argc, argv, { { "Prefs_General", "Plain_General" },
                                                            { "Prefs_Interface", "Plain_Interface" },
                                                            { "Prefs_Cables", "Plain_Cables" },
                                                            { "Prefs_Account", "Plain_Account" },
                                                            { "Prefs_ModuleMirror", "Plain_ModuleMirror" } });
}
