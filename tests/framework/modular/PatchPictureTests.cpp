// A patch of every cable type, drawn into a PNG in the build tree for people to look at.
#include "PatchFixture.h"

#include "support/ComponentImage.h"

namespace olvane::test
{
// Three cables, red, blue and green, are hung between six groups of jacks, animated, and painted
// over a dark background into an 800 x 500 PNG. The picture is saved before the pixel checks, so
// it is there to look at when one of them fails. Each check takes the pixel halfway along a
// cable's path and compares it with the colour that cable was made with.
TEST_F (PatchTest, APatchOfEveryCableTypeIsDrawn)
{
    auto& patch = loadJacks (2);
    auto& mgr = patch.mgr();
    mgr.SetTransparency (1.0f);

    const std::pair<int, juce::uint32> cables[] = {
        { 1, 0xFFE04040 }, { 3, 0xFF40A0E0 }, { 5, 0xFF60D060 },
    };

    for (int kind = 0; kind < 6; ++kind)
    {
        patch.group (kind).setSize (40, 40);

        for (int i = 0; i < patch.group (kind).GetNumJacks(); ++i)
            patch.jack (kind, i)->setSize (40, 40);
    }

    for (const auto& [kind, colour] : cables)
    {
        // Each odd kind joins the even one below it: 1 to 0, 3 to 2, 5 to 4.
        mgr.ConnectJacks (patch.jack (kind, 0)->GetId(), patch.jack (kind - 1, 0)->GetId(), false, juce::Colour (colour));

        // The outputs move down, so the cables hang across the panel.
        patch.group (kind).setTopLeftPosition (patch.group (kind).getPosition() + juce::Point<int> (120, 200));
    }

    for (auto* cable : mgr.GetCables())
        for (int tick = 0; tick < 60; ++tick)
            cable->AnimateTowardTarget (false);

    juce::Image picture (juce::Image::ARGB, 800, 500, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xFF303338));
        g.drawImageAt (paintToImage (patch.container()), 0, 0);
    }

    ASSERT_TRUE (savePng (picture, juce::File (OLVANE_PATCH_PNG)));

    // Cable i is checked against cables[i], so the manager has to list them in the order they were
    // connected.
    for (int i = 0; i < mgr.GetCables().size(); ++i)
    {
        auto* cable = mgr.GetCables()[i];
        const auto p = cable->GetMainPath().getPointAlongPath (cable->GetLength() * 0.5f).roundToInt();
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (p.x, p.y), juce::Colour (cables[i].second), 4)) << i;
        EXPECT_FLOAT_EQ (cable->GetThickness(), 10.0f) << i;
    }
}
} // namespace olvane::test
