// A product with cables, end to end through the real processor and its editor in a real window:
// the real pointer (xdotool) patches two of the test module's skinned jacks, the cable goes into
// the plug-in state, comes back in a fresh instance and is undone. The pictures go to the build's
// screenshots folder.
#include "EditorOnScreenFixture.h"
#include "framework/modular/RealPointerPatch.h"

#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"
#include "framework/plugin/XEventQueueWatch.h"
#include "support/ComponentImage.h"

#include <set>

namespace olvane::test
{
namespace
{
ZtpluginAudioProcessor::Options patchWithCables()
{
    ZtpluginAudioProcessor::Options options;
    options.usesCables = true;
    return options;
}

CableMgr& patchCablesOf (ZtpluginAudioProcessor& processor)
{
    auto* manager = dynamic_cast<CableMgr*> (processor.GetCore()->GetCableMgr());
    EXPECT_NE (manager, nullptr);
    return *manager;
}

ZTMultiJack& patchGroupOf (ZtpluginAudioProcessor& processor, int kind)
{
    auto* group = ZTMultiJack::FindByName (processor.GetCore(), "mj" + juce::String (kind));
    EXPECT_NE (group, nullptr) << kind;
    return *group;
}

/** Whether the one cable of the instance joins the first members of the two mono groups. */
bool patchedFirstMembers (ZtpluginAudioProcessor& processor)
{
    const auto& cables = patchCablesOf (processor).GetCables();

    if (cables.size() != 1)
        return false;

    const std::set<ZTJack*> ends { cables[0]->GetJack1(), cables[0]->GetJack2() };
    return ends == std::set<ZTJack*> { patchGroupOf (processor, 0).GetJackAt (0), patchGroupOf (processor, 1).GetJackAt (0) };
}

juce::File patchScreenshot (const juce::String& name)
{
    return juce::File (OLVANE_SCREENSHOT_DIR).getChildFile (name + ".png");
}
} // namespace

using PluginPatchOnScreen = EditorOnScreenFixture;

TEST_F (PluginPatchOnScreen, ARealPointerDragPatchesTwoJacksThatTheStateAFreshInstanceAndUndoKeep)
{
    // A host's window gets its X events as the standalone window does: none waits in Xlib's queue.
    XEventQueueWatch inputWatch;
    module.setScript ("jackWidgets", "on");
    module.setScript ("jackSkin", "on");
    useTestModule();
    auto& processor = makeProcessor (patchWithCables());
    ASSERT_NE (processor.GetModule(), nullptr) << log.getLines().joinIntoString ("\n");
    ASSERT_TRUE (openEditor (processor));
    editor->toFront (true);
    ASSERT_TRUE (RealPointer::WaitUntilMapped (*editor->getPeer()));

    auto& out = patchGroupOf (processor, 0);
    auto& in = patchGroupOf (processor, 1);
    auto& cables = patchCablesOf (processor);
    ASSERT_NO_FATAL_FAILURE (dragCableWithRealPointer (cables, out, in));
    ASSERT_TRUE (patchedFirstMembers (processor));

    for (auto* cable : cables.GetCables())
        for (int tick = 0; tick < 60; ++tick)
            cable->AnimateTowardTarget (false);

    EXPECT_TRUE (savePng (editor->createComponentSnapshot (editor->getLocalBounds()), patchScreenshot ("plugin-patched-jacks")));

    // The plug-in state carries the cable into a fresh instance.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    closeEditor();
    auto& fresh = makeProcessor (patchWithCables());
    ASSERT_NE (fresh.GetModule(), nullptr);
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return patchedFirstMembers (fresh); }));

    // One undo takes the whole gesture back; a redo plugs it in again.
    auto& undo = *processor.GetCore()->GetUndoManager();
    EXPECT_EQ (undo.getUndoDescription(), "Connect Cable");
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (cables.GetCables().isEmpty());
    EXPECT_EQ (out.GetNumJacks(), 1);
    EXPECT_EQ (in.GetNumJacks(), 1);
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (patchedFirstMembers (processor));
}
} // namespace olvane::test
