/*
 * Paints a set of controls, each built without a core, onto one panel, saves the result as a PNG
 * and samples single pixels of it. The controls are placed by hand, so a sample point follows from
 * the bounds given to its control, and moving a control means moving its check. The labels and the
 * arrow appear in the picture without a pixel check of their own. The controls live in an inner
 * block so that they are gone before the resource user is removed.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/widgets/ZTButton.h"
#include "framework/widgets/ZTEllipse.h"
#include "framework/widgets/ZTLabel.h"
#include "framework/widgets/ZTLine.h"
#include "framework/widgets/ZTRectangle.h"
#include "framework/widgets/ZTScrollbar.h"
#include "framework/widgets/ZTToggle.h"
#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
TEST (ControlGallery, EveryControlPaintsIntoOnePicture)
{
    ResourceManager::AddUser();

    {
        const auto panel = juce::Colour (0xFF1C2024);
        const auto up = juce::Colour (0xFF3A4A5A), down = juce::Colour (0xFF2080D0);
        const auto off = juce::Colour (0xFF404040), on = juce::Colour (0xFFE0A020);

        struct Panel : juce::Component
        {
            // A local class cannot use the variables of the function around it, so the colour is
            // written out again. It has to stay equal to panel, which the last check compares
            // with.
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1C2024)); }
        } gallery;
        gallery.setSize (620, 120);

        ZTButton pushButton (nullptr), pressedButton (nullptr);
        ZTToggle offToggle (nullptr, 0), onToggle (nullptr, 0);
        int x = 10;

        // Toggles go through the loop as ZTButton pointers. The left edges come out at x 10, 80,
        // 150 and 220.
        for (ZTButton* b : std::initializer_list<ZTButton*> { &pushButton, &pressedButton, &offToggle, &onToggle })
        {
            b->setBounds (x, 10, 60, 40);
            x += 70;
            applySkin (*b, { { "button", up }, { "buttonDown", on } }, [&] (SkinBuilder& s)
            {
                s.addItem ("button", "pushed", "image", pngOf (down, 40, 40));
            });
            b->SetText ("Go");
            b->SetFont ({}, 18.0f, true, false);
            b->SetTextColour (juce::Colours::white, 0, false);
            b->ShowContent (true);
            gallery.addAndMakeVisible (b);
        }

        // Replaces the skin from the loop, so the toggles show off and on where the push buttons
        // show up and down.
        applySkin (offToggle, { { "button", off }, { "buttonDown", on } });
        applySkin (onToggle, { { "button", off }, { "buttonDown", on } });
        offToggle.SetText ("Off");
        onToggle.SetText ("On");
        onToggle.SetOnTextColour (juce::Colours::black, 0);
        // Only the initial state is set, with no click, and the toggle has to draw its
        // "buttonDown" picture from that.
        onToggle.SetInitialState (true);
        pressedButton.SetValue (1.0, true, false, false);

        ZTLabel label (nullptr), number (nullptr);
        label.setBounds (300, 10, 120, 24);
        label.setText ("Cutoff", juce::dontSendNotification);
        label.SetFont ("DejaVu Sans", 18, false, false);
        label.SetTextColour (juce::Colours::white);
        number.setBounds (300, 40, 120, 24);
        number.SetNumberEditing (true);
        number.SetRange (0, 100);
        number.SetLabelText ("42", true);
        number.SetTextColour (juce::Colours::white);
        number.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF303840));
        number.setColour (juce::Label::outlineColourId, juce::Colours::grey);

        ZTRectangle rectangle (nullptr);
        rectangle.setBounds (430, 10, 50, 40);
        rectangle.SetFillColour (juce::Colour (0xFFC03030));
        rectangle.SetOutlineColour (juce::Colours::white);
        rectangle.SetOutlineThickness (2);
        rectangle.SetCornerRadius (6);

        ZTEllipse ellipse (nullptr);
        ellipse.setBounds (490, 10, 40, 40);
        ellipse.SetOutlineThickness (3);

        ZTLine line (nullptr), arrow (nullptr);

        for (auto* c : std::initializer_list<juce::Component*> { &label, &number, &rectangle, &ellipse, &line, &arrow })
            gallery.addAndMakeVisible (c);

        line.SetColour (juce::Colours::yellow);
        line.SetThickness (3.0f);
        // The line and the arrow get no bounds from the test. SetPoints takes panel coordinates
        // and has to place the component itself, as the yellow check at (100, 75) shows.
        line.SetPoints (10, 75, 280, 75);
        arrow.SetColour (juce::Colours::lightgreen);
        arrow.SetThickness (2.0f);
        arrow.SetArrow (true);
        arrow.SetArrowWidth (10.0f);
        arrow.SetArrowLength (12.0f);
        arrow.SetPoints (540, 50, 600, 15);

        ZTScrollbar bar (nullptr, false, true);
        bar.setBounds (10, 95, 600, 14);
        gallery.addAndMakeVisible (bar);
        bar.SetRangeLimits (0, 100);
        bar.SetRangeSize (25);
        bar.SetPosition (40);

        const auto picture = paintToImage (gallery);
        // Saved before the pixels are compared, and with a check that is not fatal, so the picture
        // is there to look at when a comparison fails.
        EXPECT_TRUE (savePng (picture, juce::File (OLVANE_CONTROL_GALLERY_PNG)));

        // The samples for the buttons and toggles lie 2 pixels inside the top left corner of each,
        // away from the centred text.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (12, 12), up)) << "a button at rest";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (82, 12), down)) << "a pressed button";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (152, 12), off)) << "a toggle off";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (222, 12), on)) << "a toggle on";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (455, 30), juce::Colour (0xFFC03030)));
        // The centre of the ellipse. No fill colour is set above, so this is the default fill.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (510, 30), juce::Colour (0xFFA5A5A5)));
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (100, 75), juce::Colours::yellow));
        // Value 50 of 100 lies at 10 + 600 * 50 / 100 = 310, inside a thumb set to position 40
        // with size 25. The track is sampled at x 15, below value 1 and so ahead of the thumb.
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (10 + 600 * 50 / 100, 102), juce::Colour (0xFF7A7A7A))) << "the thumb";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (15, 102), juce::Colour (0xFF141414))) << "the track";
        EXPECT_TRUE (coloursMatch (picture.getPixelAt (5, 5), panel));
    }

    ResourceManager::RemoveUser();
}

} // namespace olvane::test
