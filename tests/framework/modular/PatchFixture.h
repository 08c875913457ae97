#pragma once

#include "framework/component/InstanceDoubles.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/CableUndo.h"
#include "framework/modular/patch/PatchSlots.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

namespace olvane::test
{
/** One plugin instance as the shell builds it, with cables: the host factory installs the patch
    slots, the core's cable-layer seam makes a CableMgr, and the real test module is loaded with
    dlopen. */
struct PatchInstance
{
    PatchInstance()
        : factory ({}, [] (ZTCore& c, InstanceModuleHost& h) { PatchSlots::Install (c, h); }),
          core (makeSeams())
    {
        container().SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 1920, 1080); });
        container().setBounds (0, 0, 800, 500);
        core.GetGuiManager()->SetShell (&shell);
    }

    ~PatchInstance()
    {
        loader.Unload();
        core.GetGuiManager()->SetShell (nullptr);
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        seams.processor = &processor;
        seams.cableLayers = &cables;
        seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
        return seams;
    }

    bool load()
    {
        const bool loaded = loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE));
        container().setBounds (0, 0, 800, 500);
        return loaded;
    }

    ZTContainer& container()                 { return *core.GetContainer(); }
    CableMgr& mgr()                          { return *dynamic_cast<CableMgr*> (core.GetCableMgr()); }
    juce::UndoManager& undo()                { return *core.GetUndoManager(); }

    /** The test module's group of that kind ("mj0" to "mj5"). */
    ZTMultiJack& group (int kind)
    {
        for (auto& ref : container().GetRegisteredComponents())
            if (auto* g = dynamic_cast<ZTMultiJack*> (ref.get()); g != nullptr && g->GetName() == "mj" + juce::String (kind))
                return *g;

        ADD_FAILURE() << "no group of kind " << kind;

        if (missing == nullptr)
            missing = std::make_unique<ZTMultiJack> (nullptr, 0);

        return *missing;
    }

    ZTJack* jack (int kind, int index)       { return group (kind).GetJackAt (index); }

    /** One user edit: a new transaction, then a connection with undo. */
    Cable* connect (ZTJack* a, ZTJack* b)
    {
        undo().beginNewTransaction ("Connect Cable");
        return mgr().ConnectJacks (a->GetId(), b->GetId(), true);
    }

    void disconnect (Cable* cable)
    {
        undo().beginNewTransaction ("Disconnect Cable");
        mgr().DisconnectCable (cable->GetId(), true);
    }

    TestProcessor processor;
    ShellDouble shell;
    ModuleHostFactory factory;
    CableMgrFactory cables;
    ZTCore core;
    InstanceModuleLoader loader { core };
    std::unique_ptr<ZTMultiJack> missing;
};

/** A test with the preferences held (so their cable settings are the ones in use, fresh for each
    test), the product's cables switched on, and the test module's record and script. */
struct PatchTest : InstanceFixture
{
    PatchTest()
    {
        ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables = true;
    }

    /** Loads the test module with a multi-jack of each kind, `members` jacks each. */
    PatchInstance& loadJacks (int members = 1, int apiVersion = 9)
    {
        module.setScript ("jackWidgets", "on");
        module.setScript ("jackCount", juce::String (members).toRawUTF8());
        module.setScript ("apiVersion", juce::String (apiVersion).toRawUTF8());
        instance = std::make_unique<PatchInstance>();
        EXPECT_TRUE (instance->load());
        return *instance;
    }

    int countLines (const juce::String& part) const    { return module.linesContaining (part).size(); }

    TestModuleLibrary module;
    CapturingLogger log;
    std::unique_ptr<PatchInstance> instance;
};
} // namespace olvane::test
