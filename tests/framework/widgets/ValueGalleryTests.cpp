/*
 * One test lays out four skinned knobs, four skinned sliders and two small controller knobs on a
 * 720 x 240 panel, gives each a value and paints the panel into a single picture. Two dial ring
 * skins are registered by hand and loaded by id, the other skins go through applySkin. The picture
 * is saved as a PNG, and one of its pixels is checked as well. The widgets live in an inner block,
 * so they are gone before the resource and drawable users are removed.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/widgets/ControllerMinMaxKnob.h"
#include "framework/widgets/ZTSlider.h"
#include "support/ComponentImage.h"
#include "ui/DrawableCache.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
TEST (ValueGallery, EveryKnobAndSliderFormPaintsIntoOnePicture)
{
    PrefsUser prefs; // the knobs read their style from the preferences
    // Both AddUser calls are undone at the end in reverse order. The checks below are EXPECT, so a
    // failed one still reaches those calls.
    ResourceManager::AddUser();
    DrawableCache::AddUser();

    {
        // Declared ahead of the widgets, so it outlives them. addAndMakeVisible takes no ownership
        // of a juce component, and a child leaves its parent when it is destroyed.
        struct Panel : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1C2024)); }
        } gallery;
        gallery.setSize (720, 240);

        const auto back = juce::Colour (0xFF3A4A5A), top = juce::Colour (0xFFE0A020);
        const auto ringOff = juce::Colour (0xFF303030), ringOn = juce::Colour (0xFF20C0E0);

        SkinBuilder ring ("gallery-ring");
        ring.addItem ("dialOff", "normal", "image", pngOf (ringOff, 100, 100));
        ring.addItem ("dialOn", "normal", "image", pngOf (ringOn, 100, 100));
        ring.setProperty ("dialSize", 12);
        const auto ringId = ring.registerResources();

        SkinBuilder pan ("gallery-pan");
        pan.addItem ("dialOff", "normal", "image", pngOf (ringOff, 100, 100));
        pan.addItem ("dialOn", "normal", "image", pngOf (ringOn, 100, 100));
        pan.setProperty ("dialSize", 12);
        // Apart from its name, this property is all that differs from the first ring. The ring
        // goes to the knob whose range runs from -1 to 1.
        pan.setProperty ("panlike", true);
        const auto panId = pan.registerResources();

        ZTKnob layers (nullptr), framed (nullptr), ringed (nullptr), bipolar (nullptr);
        int x = 10;

        // Steps of 110 leave a gap of 10 between knobs 100 wide: they start at x 10, 120, 230 and
        // 340.
        for (auto* k : { &layers, &framed, &ringed, &bipolar })
        {
            k->SetRange (k == &bipolar ? -1.0 : 0.0, 1.0, 0.0, false, 0);
            k->setBounds (x, 10, 100, 100);
            x += 110;
            gallery.addAndMakeVisible (k);
        }

        // framed stays out because it gets numbered state pictures instead. The knobTop picture is
        // 40 x 20, two stacked cells with the upper one transparent; the sections of applySkin
        // hold one flat colour each, so the callback adds it.
        for (auto* k : { &layers, &ringed, &bipolar })
            applySkin (*k, { { "knobBack", back } }, [&] (SkinBuilder& s)
            {
                s.addItem ("knobTop", "normal", "image", pngCells ({ juce::Colours::transparentBlack, top }, 40, 10, 1, 2));
            });

        applySkin (framed, { { "state0", juce::Colours::red }, { "state1", juce::Colours::green }, { "state2", juce::Colours::blue } });
        ringed.LoadDialRing (ringId);
        bipolar.LoadDialRing (panId);
        layers.SetValue (0.3, true, false, false);
        framed.SetValue (0.5, true, false, false);
        ringed.SetValue (0.7, true, false, false);
        bipolar.SetValue (-0.5, true, false, false);

        ZTSlider vertical (nullptr, juce::Slider::LinearVertical), horizontal (nullptr, juce::Slider::LinearHorizontal),
                 slanted (nullptr, juce::Slider::LinearVertical), states (nullptr, juce::Slider::LinearVertical);

        for (auto* s : { &vertical, &horizontal, &slanted, &states })
        {
            s->SetRange (0.0, 1.0, 0.6, 0);
            gallery.addAndMakeVisible (s);
        }

        vertical.setBounds (460, 10, 40, 200);
        slanted.setBounds (510, 10, 80, 200);
        horizontal.setBounds (10, 130, 200, 40);
        states.setBounds (600, 10, 40, 40);

        for (auto* s : { &vertical, &horizontal, &slanted })
            applySkin (*s, { { "slider-track-back", back }, { "slider-track-filled", ringOn }, { "slider-handle", top } });

        vertical.SetHandleSize (40, 20);
        slanted.SetHandleSize (30, 20);
        slanted.SetSlant (0, 30);
        horizontal.SetHandleSize (20, 40);
        applySkin (states, { { "state0", juce::Colours::red }, { "state1", juce::Colours::green } });
        states.SetHandleSize (40, 40);

        // The framework's own small knobs, drawn from their built-in pictures.
        ControllerMinMaxKnob share (nullptr, false, 0.0), amount (nullptr, true, 0.0);
        amount.SetRange (-1.0, 1.0, 0.0, true, 0);
        share.SetValue (0.6, true, false, false);
        amount.SetValue (-0.5, true, false, false);
        // Only the position is set here, the size is left to the knob itself.
        share.setTopLeftPosition (230, 130);
        amount.setTopLeftPosition (273, 130);
        gallery.addAndMakeVisible (share);
        gallery.addAndMakeVisible (amount);

        const auto picture = paintToImage (gallery);
        // framed starts at x 120 and y 10 and is 100 x 100, so (170, 60) is its centre. Its value
        // 0.5 in a range of 0 to 1 picks state1 out of state0 to state2, which is green.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (110 + 60, 60), juce::Colours::green)) << "half way shows the middle frame";
        EXPECT_TRUE (savePng (picture, juce::File (OLVANE_VALUE_GALLERY_PNG)));
    }

    DrawableCache::RemoveUser();
    ResourceManager::RemoveUser();
}

} // namespace olvane::test
