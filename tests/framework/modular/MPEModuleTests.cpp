/*
 * Checks MPE in both directions between a loaded test module and the plugin side. Inwards, the
 * module calls its host from a second thread and the values are read from the descriptors of
 * controls assigned through the mapping manager. Outwards, calls on the manager are checked
 * against the lines the module recorded. The fixture loads the module before each test body, so
 * controls can be looked up by name at once.
 */
#include "MPEFixture.h"

#include "framework/host/InstanceModuleHost.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/host/ZTHost.h"

#include <thread>

using namespace olvane::test;

namespace
{
/** One plugin instance with the real MPE mapping manager and the real test module, whose knob
    and slider take MPE. */
struct MPEModuleInstance
{
    MPEModuleInstance()
        : factory (ModuleHostFactory::ServicesSetUp {}), core (makeSeams())
    {
        core.GetGuiManager()->SetShell (&shell);
    }

    ~MPEModuleInstance()
    {
        // The module is unloaded while the core and the shell are still complete, and the shell is
        // detached after that.
        loader.Unload();
        core.GetGuiManager()->SetShell (nullptr);
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        seams.processor = &processor;
        seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
        seams.createMPEMapping = [] (ZTCore& c) { return std::make_unique<MPEMappingManager> (c); };
        return seams;
    }

    // Throws rather than returning null, so a wrong name or a failed load ends the test with the
    // name in the message.
    ZTComponent& control (const juce::String& name)
    {
        auto* found = core.GetContainer()->FindComponentByName (name);

        if (found == nullptr)
            throw std::runtime_error ("no control " + name.toStdString());

        return *found;
    }

    MPEMappingManager& mpe()                 { return *MPEMappingManager::Of (core); }

    // Order matters here: core is built from makeSeams, which hands it the addresses of processor
    // and factory, so both must be declared before it.
    TestProcessor processor;
    MPEShell shell;
    ModuleHostFactory factory;
    ZTCore core;
    InstanceModuleLoader loader { core };
};

struct MPEModule : MPETest
{
    MPEModule()
    {
        module.setScript ("valueWidgets", "on");
        instance = std::make_unique<MPEModuleInstance>();
        EXPECT_TRUE (instance->loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)));
    }

    ~MPEModule() override { instance.reset(); }

    /** The module reports one value (0.25, bipolar 0.75) from a thread of its own. */
    void report (int dimension, int channel, bool force)
    {
        auto* host = InstanceModuleHost::HostOf (instance->core);
        ASSERT_NE (host, nullptr);
        std::thread moduleThread ([&] { module.callHost (host, "SetMPEValue", "", dimension, channel, force ? 1 : 0); });
        // Joining makes the call finish before report returns, so tests can read the descriptors
        // without a wait or a race.
        moduleThread.join();
    }

    TestModuleLibrary module;
    std::unique_ptr<MPEModuleInstance> instance;
};
} // namespace

TEST_F (MPEModule, ReportsFromTheModulesThreadReachTheDescriptorsOfAssignedControls)
{
    auto& knob = instance->control ("knob");
    auto& slider = instance->control ("slider");
    auto& mpe = instance->mpe();

    mpe.AssignControl (&knob, 1, 0, 1);     // absolute
    mpe.AssignControl (&slider, 1, 1, 0);   // relative, bipolar

    auto& k = *knob.GetDescriptor();
    auto& s = *slider.GetDescriptor();
    EXPECT_EQ (k.mpeOn, 1);
    // The value is 1 for the absolute knob and 0 for the relative slider.
    EXPECT_EQ (k.mpeRelative, 1);
    EXPECT_EQ (std::tuple (k.mpeMinimum, k.mpeMaximum, k.mpeAmount), std::tuple (0.0, 1.0, 1.0));
    EXPECT_EQ (s.mpeRelative, 0);

    report (1, 4, false);
    EXPECT_EQ (k.mpeValues[4], 0.25);
    EXPECT_EQ (s.mpeValues[4], 0.75);
    EXPECT_EQ (k.channelChanged[4], 1);

    report (1, 4, true);
    EXPECT_EQ (s.channelChanged[4], 2);

    // Neither control was assigned dimension 3, yet it brings both channel 4 values back to 0.0.
    report (3, 4, false);
    EXPECT_EQ (k.mpeValues[4], 0.0);
    EXPECT_EQ (s.mpeValues[4], 0.0);

    report (1, 16, true);
    EXPECT_EQ (k.mpeValues[4], 0.0);
}

TEST_F (MPEModule, TheModuleHearsModePitchBendAndAssignmentEvents)
{
    auto& mpe = instance->mpe();
    mpe.SendMPESettingsToModule();
    mpe.AssignControl (&instance->control ("knob"), 0, 0, 0);
    mpe.SetPitchBendRange (12, true, true);
    mpe.RemoveMapping (&instance->control ("knob"), true);

    juce::StringArray events;
    // The search matches codes that begin with 4; the cut then keeps the text between "code=" and
    // " ints", such as "45 value=12".
    for (const auto& line : module.linesContaining ("HandleEvent descriptor=null code=4"))
        events.add (line.fromFirstOccurrenceOf ("code=", false, false).upToFirstOccurrenceOf (" ints", false, false));

    EXPECT_EQ (events, (juce::StringArray { "44 value=1", "45 value=48", "46 value=0", "46 value=0", "45 value=12", "46 value=0" }));
    EXPECT_EQ (module.linesContaining ("ControlMPE control=knob").size(), 2);
}
