// The module's canvas through its host slots, and the weight of a module value undo step.
#include "PatchFixture.h"

#include "framework/host/ModuleUndo.h"
#include "framework/modular/patch/ZTCanvas.h"

namespace olvane::test
{
namespace
{
// Returns the first canvas in the registry, or null when there is none, so callers assert on the
// result. The cast also yields null for an empty reference, which is thereby skipped.
ZTCanvas* findCanvas (PatchInstance& patch)
{
    for (auto& ref : patch.container().GetRegisteredComponents())
        if (auto* canvas = dynamic_cast<ZTCanvas*> (ref.get()))
            return canvas;

    return nullptr;
}
} // namespace

// Switching the resolution changes only the transform. The doubled size and position take effect
// at the next SetSize and SetPosition: 100 by 50 becomes 200 by 100 inside the canvas but still
// covers 100 px of the container.
TEST_F (PatchTest, AHighResolutionCanvasIsLaidOutAtTwiceItsSize)
{
    auto& patch = loadJacks();
    auto* canvas = findCanvas (patch);
    ASSERT_NE (canvas, nullptr);
    EXPECT_EQ (canvas->getBounds().getWidth(), 100);
    EXPECT_EQ (canvas->getBounds().getHeight(), 50);
    EXPECT_TRUE (canvas->IsMouseForwarded());

    module.callHost (InstanceModuleHost::HostOf (patch.core), "SetCanvasHighResolution", "", canvas->GetId(), 1, 0);
    EXPECT_TRUE (canvas->IsHighResolution());
    EXPECT_EQ (canvas->getWidth(), 100);   // the scale alone changed
    EXPECT_TRUE (canvas->isTransformed());

    canvas->SetSize (100, 50);
    EXPECT_EQ (canvas->getWidth(), 200);
    EXPECT_EQ (canvas->getHeight(), 100);
    EXPECT_EQ (patch.container().getLocalArea (canvas, canvas->getLocalBounds()).getWidth(), 100);

    canvas->SetPosition (10, 10);
    EXPECT_EQ (canvas->getPosition(), juce::Point<int> (20, 20));
}

TEST_F (PatchTest, ACanvasPaintsTheModulesPictureOfItsClipArea)
{
    module.setScript ("canvasColour", "ff0000ff");
    auto& patch = loadJacks();
    auto* canvas = findCanvas (patch);
    ASSERT_NE (canvas, nullptr);

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        // The module is asked for the area from the origin to the far corner of the clip: 20 + 40
        // = 60 wide and 30 + 50 = 80 high. Pixel (10, 10) lies inside that area but outside the
        // clip, so it stays empty.
        g.reduceClipRegion (20, 30, 40, 50);
        canvas->paint (g);
    }

    EXPECT_EQ (countLines ("CanvasImage canvas=canvas area=0,0,60,80"), 1);
    EXPECT_EQ (image.getPixelAt (25, 35), juce::Colour (0xFF0000FF));
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

TEST_F (PatchTest, AModulesValueStepHandsItsStatesBackOnUndoAndRedo)
{
    auto& patch = loadJacks();
    ASSERT_EQ (module.callHost (InstanceModuleHost::HostOf (patch.core), "AddUndoValue", "Cutoff", 1, 2, 0), 1);
    // Recording the step does not apply it; only undo (value 1) and redo (value 2) call the
    // module.
    EXPECT_EQ (countLines ("ApplyUndo"), 0);

    patch.undo().undo();
    patch.undo().redo();
    EXPECT_EQ (module.linesContaining ("ApplyUndo"),
               juce::StringArray ({ "slot=9 ApplyUndo name=Cutoff value=1 data=null",
                                    "slot=9 ApplyUndo name=Cutoff value=2 data=null" }));
}

// JUCE's undo manager trims its history by these units, so an equal weight keeps large states from
// pushing out more steps than small ones.
TEST (PatchModuleUndo, EveryStepWeighsTheSame)
{
    ModuleUndo small ({}, 0.0, {}, 1.0, {}, "a");
    ModuleUndo large ({}, 0.0, juce::MemoryBlock (100000), 1.0, juce::MemoryBlock (100000), "b");
    EXPECT_EQ (small.getSizeInUnits(), 672);
    EXPECT_EQ (large.getSizeInUnits(), 672);
}
} // namespace olvane::test
