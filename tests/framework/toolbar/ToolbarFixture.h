/*
 * Builds a toolbar instance without a window and routes what it asks of the outside into
 * recorders. The core makes the toolbar through a seam whose functions point back into the
 * fixture, so file choices, opened addresses and the help address are answered from its fields. A
 * test sets those fields or the next menu answer, clicks an item, and then reads the recorded
 * calls. The doubles must outlive the core, which holds pointers to them.
 */
#pragma once

#include "ToolbarTestSupport.h"

#include "framework/component/GuiManager.h"
#include "framework/component/InstanceDoubles.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/ZTToolbar.h"
#include "support/ScriptedMenuRunner.h"
#include "ui/DrawableCache.h"

namespace olvane::test
{
/** A processor that records the quality the toolbar sets. */
struct QualityProcessor : TestProcessor
{
    void SetOversamplingQuality (int quality) override { qualities.push_back (quality); }
    std::vector<int> qualities;
};

/** One headless plugin instance whose GUI manager has its toolbar, with a shell, presets, a
    module and a processor that record what the toolbar asks, and a menu runner that answers as
    the test says. */
struct ToolbarFixture : ::testing::Test
{
    // The core is built in the body, once the drawable cache has a user and the doubles it is
    // given exist.
    ToolbarFixture()
    {
        DrawableCache::AddUser();
        core = std::make_unique<ZTCore> (makeSeams());
        gui().SetShell (&shell);
        gui().SetPresetService (&presets);
        core->SetModule (&module);

        // A loaded module's window shows its toolbar.
        gui().GetToolbar()->GetToolbarComponent().setVisible (true);
        gui().setSize (1400, GuiManager::toolbarHeight + 450);
        auto runner = std::make_unique<ScriptedMenuRunner>();
        // The GUI manager takes ownership of the runner; this plain pointer is kept so that tests
        // can set the next answer.
        menus = runner.get();
        gui().SetMenuRunner (std::move (runner));
    }

    ~ToolbarFixture() override
    {
        // The core goes before the drawable cache loses its user and while the doubles are still
        // alive.
        core.reset();
        DrawableCache::RemoveUser();
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.processor = &processor;
        seams.createToolbar = [this] (ZTCore& c)
        {
            ZTToolbar::Seams toolbarSeams;
            // The fields are read at the time of the call, so a test may change them after the
            // toolbar is built.
            toolbarSeams.chooseFile = [this] (const juce::String& title, const juce::File&, const juce::String& pattern)
            {
                chooserCalls.add (title + " " + pattern);
                return chosenFile;
            };
            toolbarSeams.openAddress = [this] (const juce::String& address) { opened.add (address); return true; };
            toolbarSeams.helpAddress = [this] { return helpAddress; };
            return std::make_unique<ZTToolbar> (c, toolbarSeams);
        };
        return seams;
    }

    GuiManager& gui()   { return *core->GetGuiManager(); }
    ZTToolbar& bar()    { return *dynamic_cast<ZTToolbar*> (gui().GetToolbar()); }

    juce::Array<int> itemIds()
    {
        juce::Array<int> ids;

        for (int i = 0; i < bar().getNumItems(); ++i)
            ids.add (bar().getItemId (i));

        return ids;
    }

    juce::String tooltipOf (int itemId)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (bar().FindItem (itemId));
        return client != nullptr ? client->getTooltip() : "<none>";
    }

    // Skips the mouse altogether, so modifier keys have to be set through the global current
    // modifiers.
    void clickItem (int itemId)
    {
        bar().ItemClicked (bar().FindItem (itemId));
    }

    PreferencesUser prefs;
    // Stands after prefs because it copies the switches out of the preferences and writes them
    // back when destroyed.
    ProductSetup product;
    QualityProcessor processor;
    ShellDouble shell;
    PresetDouble presets;
    ModuleDouble module;
    std::unique_ptr<ZTCore> core;
    ScriptedMenuRunner* menus = nullptr;

    juce::StringArray chooserCalls, opened;
    // Empty stands for a file chooser that was cancelled.
    std::optional<juce::File> chosenFile;
    juce::String helpAddress;
};

} // namespace olvane::test
