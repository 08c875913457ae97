/*
 * Drives a curve control, its right-click menu and a combo box held by a CellContainer with text
 * and mouse events, then checks values, tooltips, change messages and painted pixels. Pictures are
 * painted into a transparent image, so a pixel with any alpha proves that something was drawn
 * there. The menu test hands a scripted runner to the GUI manager before its first right click and
 * keeps a plain pointer to it, to choose items and read back the menu.
 */
#include "MPEFixture.h"

#include "framework/modular/midi/CellContainer.h"
#include "framework/modular/midi/MyComboBox.h"
#include "framework/widgets/ControlRecorder.h"
#include "framework/widgets/MyCurveControl.h"
#include "support/ScriptedMenuRunner.h"

#include <cmath>

using namespace olvane::test;

namespace
{
/** Hears a curve cell's change messages. */
struct MPEChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Paints the component with its children into a cleared ARGB image. Untouched pixels keep alpha 0,
// which mpeCellIsBlank relies on. The size is at least 1 x 1, so a component without a size still
// gives a valid image.
juce::Image mpeCellPicture (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

bool mpeCellIsBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

using MPECells = MPETest;
} // namespace

TEST_F (MPECells, CurveTextReadsAndTakesAmountsAsPercentages)
{
    ZTCore core;
    MyCurveControl curve (&core);

    struct Case { double number; const char* text; double value; const char* shown; };
    // The value runs against the percentage: value = 0.5 - percent / 200, so 25 gives 0.375 and
    // -20 gives 0.6. A word overrides the number's own sign: LOG turns 30 into 0.65 and exp turns
    // -30 into 0.35. 300 is held at 100 percent, which is 0.0, and linear ignores the 40.
    const Case cases[] = {
        { 25, "", 0.375, "+25.0% (Exp)" },
        { 30, "30 LOG", 0.65, "-30.0% (Log)" },
        { -30, "exp", 0.35, "+30.0% (Exp)" },
        { -20, "-20", 0.6, "-20.0% (Log)" },
        { 300, "", 0.0, "+100.0% (Exp)" },
        { 40, "linear", 0.5, "Linear" },
        { 0, "log", 0.5, "Linear" },
    };

    for (const auto& c : cases)
    {
        curve.SetValueFromText (c.number, c.text);
        EXPECT_NEAR (curve.GetValue(), c.value, 1e-6) << c.number << " " << c.text;
        EXPECT_EQ (curve.GetTooltipText(), c.shown) << c.number << " " << c.text;
    }

    curve.SetValue (0.55, true, false, false);
    EXPECT_EQ (curve.GetTooltipText(), "-10.0% (Log)");
}

TEST_F (MPECells, TheCurveMenuResetsToLinearOnlyWhenBent)
{
    MPEInstance instance;
    auto runner = std::make_unique<ScriptedMenuRunner>();
    auto* menu = runner.get();
    instance.core->GetGuiManager()->SetMenuRunner (std::move (runner));

    MyCurveControl curve (instance.core.get());
    curve.setBounds (0, 0, 41, 29);
    MPEChangeCounter listener;
    curve.addChangeListener (&listener);

    auto rightClick = [&]
    {
        curve.mouseDown (mouseAt (curve, { 20, 14 }, rightButton));
        curve.mouseUp (mouseAt (curve, { 20, 14 }, rightButton));
        // Change messages are asynchronous in JUCE, so they are delivered here, before the test
        // reads the counter.
        curve.dispatchPendingMessages();
    };

    menu->ChooseText ("Return To Default Value");   // only while enabled
    curve.SetValue (0.5, true, false, false);
    rightClick();
    EXPECT_EQ (menu->lastMenu, "Edit Value#1, Return To Default Value#2~");
    EXPECT_EQ (listener.changes, 0);

    curve.SetValue (0.3, true, false, false);
    rightClick();
    EXPECT_EQ (curve.GetValue(), 0.5);
    EXPECT_EQ (listener.changes, 1);
    // The listener is destroyed before the curve, so it has to leave the curve's list first.
    curve.removeChangeListener (&listener);
}

TEST_F (MPECells, ComboDrawsOnlyWhileHoveredAndOpensAsWideAsItsLongestItem)
{
    auto combo = std::make_unique<MyComboBox> ("param", nullptr, 1);
    auto* box = combo.get();
    box->setBounds (0, 0, 40, 16);

    for (int i = 0; i < 3; ++i)
        box->addItem (MPEMappingService::GetDimensionName (i, true), i + 1);

    CellContainer cell (std::move (combo), true, 20);
    cell.setSize (75, 36);
    // The box loses 2 pixels on each side, 75 - 4 = 71, keeps its height of 16 and is centred at
    // (36 - 16) / 2 = 10.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (2, 10, 71, 16));

    EXPECT_TRUE (mpeCellIsBlank (mpeCellPicture (*box)));

    box->mouseEnter (mouseAt (*box, { 5, 5 }, {}));
    const auto hovered = mpeCellPicture (*box);
    EXPECT_EQ (hovered.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (hovered.getPixelAt (71 - MyComboBox::arrowWidth + 1, 8).getAlpha(), 255) << "the arrow";

    box->mouseExit (mouseAt (*box, { 5, 5 }, {}));
    EXPECT_TRUE (mpeCellIsBlank (mpeCellPicture (*box)));

    juce::Label label;
    label.setFont (box->getComboBoxFont (*box));
    const int longest = (int) std::ceil (label.getFont().getStringWidthFloat ("Z (Pressure)"));
    box->setSize (40, 16);
    // The menu is as wide as the box less 2, 40 - 2 = 38, or as its longest text if that is wider.
    // The check below makes sure that the text decides here.
    EXPECT_EQ (box->getOptionsForComboBoxPopupMenu (*box, label).getMinimumWidth(), juce::jmax (38, longest));
    EXPECT_GT (longest, 38);
}

