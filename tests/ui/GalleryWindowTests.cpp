// The standard widgets in the product manager's look, with its own drop-down box and search field, in a real window, kept as a screenshot in
// <build>/tests/ui/screenshots/ for a person to look at. Needs a display with a window manager
// (the "gui" tests); without one the test skips.
#include "WindowManagerCheck.h"

#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "ui/CustomComboBox.h"
#include "ui/CustomSearchControl.h"
#include "ui/DMLookAndFeel.h"

#include <gtest/gtest.h>

using olvane::test::EventRecorder;
using olvane::test::coloursMatch;

namespace
{
    /** One of each widget the look styles, in the states worth seeing. */
    class Gallery : public juce::Component
    {
    public:
        Gallery()
        {
            const char* names[] = { "Normal", "Hover", "Pushed", "Disabled", "Toggled" };
            const juce::Button::ButtonState states[] = { juce::Button::buttonNormal, juce::Button::buttonOver,
                                                         juce::Button::buttonDown, juce::Button::buttonNormal,
                                                         juce::Button::buttonNormal };

            // The two arrays run in parallel. Disabled and Toggled start as normal because the
            // lines after the loop set them. The state is set after the button is made visible,
            // since JUCE works it out afresh when visibility changes.
            for (int i = 0; i < 5; ++i)
            {
                auto* b = buttons.add (new juce::TextButton (names[i]));
                addAndMakeVisible (b);
                b->setState (states[i]);
            }

            buttons[3]->setEnabled (false);
            buttons[4]->setToggleState (true, juce::dontSendNotification);

            // These are plain text buttons like the row above; only the properties set on them ask
            // the look for another style.
            round.getProperties().set ("style", "round");
            round.getProperties().set ("curveSize", 10);
            link.getProperties().set ("link_style", true);
            important.getProperties().set ("color_background_when_button_normal", true);
            addAndMakeVisible (round);
            addAndMakeVisible (link);
            addAndMakeVisible (important);
            link.setState (juce::Button::buttonOver);

            for (auto* s : { &switchOn, &switchOff })
            {
                s->getProperties().set ("style", "custom_checkbox_slider");
                addAndMakeVisible (s);
            }

            switchOn.setToggleState (true, juce::dontSendNotification);

            for (auto* r : { &radioChosen, &radioFree, &radioDisabled })
            {
                // One group under one parent: switching radioChosen on leaves the other two off.
                r->setRadioGroupId (1);
                addAndMakeVisible (r);
            }

            radioChosen.setToggleState (true, juce::dontSendNotification);
            radioDisabled.setEnabled (false);

            // Item ids start at 1 because JUCE keeps 0 for no selection.
            combo.addItem ("Products", 1);
            combo.addItem ("Plug-ins", 2);
            combo.setSelectedId (1, juce::dontSendNotification);
            addAndMakeVisible (combo);

            progressBar.getProperties().set ("text-color-val", 255);
            addAndMakeVisible (progressBar);

            // An index of -1 appends, so the tabs keep the order of this list.
            for (auto* name : { "Installed", "Updates", "Library" })
                tabs.addTab (name, juce::Colours::black, -1);

            tabs.setCurrentTabIndex (0);
            addAndMakeVisible (tabs);

            // Nothing is selected, so the box shows its "Sort by" text instead of the item.
            sortBox.addItem ("Name", 1);
            sortBox.setTextWhenNothingSelected ("Sort by");
            addAndMakeVisible (sortBox);
            search.setText ("synth", false);
            search.insertTextAtCaret ("s");
            addAndMakeVisible (search);
            addAndMakeVisible (emptySearch);

            // Comes last because it calls resized(), which places children that must all exist by
            // then. The window later takes its size from this one.
            setSize (520, 330);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        }

        void resized() override
        {
            // Left edges are 10, 110, 210, 310 and 410, with gaps of 10; the last button ends at
            // 500 of 520. The test's pixel probes depend on these positions, so move both
            // together.
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setBounds (10 + i * 100, 10, 90, 30);

            round.setBounds (10, 55, 90, 30);
            link.setBounds (110, 55, 90, 30);
            important.setBounds (210, 55, 90, 30);
            switchOn.setBounds (10, 100, 62, 34);
            switchOff.setBounds (90, 100, 62, 34);
            radioChosen.setBounds (170, 100, 110, 34);
            radioFree.setBounds (280, 100, 110, 34);
            radioDisabled.setBounds (390, 100, 110, 34);
            combo.setBounds (10, 150, 200, 24);
            progressBar.setBounds (230, 150, 270, 24);
            tabs.setBounds (10, 190, 300, 30);
            sortBox.setBounds (10, 240, 150, 24);
            search.setBounds (180, 240, 150, 24);
            emptySearch.setBounds (350, 240, 150, 24);
        }

        juce::OwnedArray<juce::TextButton> buttons;
        juce::TextButton round { "Round" }, link { "A link" }, important { "Important" };
        juce::ToggleButton switchOn, switchOff;
        juce::ToggleButton radioChosen { "Chosen" }, radioFree { "Not chosen" }, radioDisabled { "Disabled" };
        juce::ComboBox combo;
        // Declared before the bar, which keeps a reference to it. At 0.6 the left part of the bar
        // is filled, and that is where the test probes.
        double progress = 0.6;
        juce::ProgressBar progressBar { progress };
        juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
        CustomComboBox sortBox;
        CustomSearchControl search, emptySearch;
    };

    class GalleryWindow : public juce::DocumentWindow
    {
    public:
        // Asks for all three title bar buttons, while the test expects only the close button to
        // exist: the look decides which ones are made.
        GalleryWindow() : juce::DocumentWindow ("Widget gallery", juce::Colours::black, allButtons)
        {
            // JUCE then draws the title bar itself, through the look, so it is part of the
            // snapshot.
            setUsingNativeTitleBar (false);
            // Not owned because the gallery is a member and must not be deleted by the window;
            // true fits the window to the content's size.
            setContentNonOwned (&gallery, true);
        }

        // Only hides the window, which lives on the test's stack.
        void closeButtonPressed() override   { setVisible (false); }

        Gallery gallery;
    };
} // namespace

TEST (GalleryWindow, ShowsEveryStyledWidgetAndKeepsAScreenshot)
{
    if (! olvane::test::windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    // Installed as the program installs it: every component without a look of its own draws with it.
    std::unique_ptr<DMLookAndFeel> lf (new DMLookAndFeel());
    // Hands the look over as the shared instance. Getting another one back would mean the widgets
    // draw with a different look.
    ASSERT_EQ (ZTLookAndFeel::getInstance (lf.get()), lf.get());

    {
        // The inner scope destroys the window before the look is reset, so no widget outlives the
        // look it draws with.
        GalleryWindow window;
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        window.toFront (true);

        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        // Leaves time for focus changes to settle, since the title bar's colour depends on whether
        // the window is active.
        EventRecorder::pump (200);

        EXPECT_NE (window.getCloseButton(), nullptr);
        EXPECT_EQ (window.getMinimiseButton(), nullptr);
        EXPECT_EQ (window.getMaximiseButton(), nullptr);

        // Paints the component into an image rather than reading the screen, so other windows
        // cannot cover it.
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        const auto file = juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/widget-gallery.png");
        EXPECT_TRUE (olvane::test::savePng (shot, file)) << file.getFullPathName();

        // The window manager may or may not have made the window active, so the expected colour
        // follows its actual state.
        const auto titleBar = lf->findColour (window.isActiveWindow() ? 0x5000001 : (int) ZTLookAndFeel::inactiveTitleBarColourId);
        EXPECT_EQ (shot.getPixelAt (60, 5), titleBar);

        // Probes in the content: the hovered and the pushed buttons, the important one at rest.
        const auto origin = window.getContentComponent()->getBoundsInParent().getPosition();
        // Turns gallery coordinates into snapshot coordinates, which start at the window's corner.
        // The probe at (115, 13) lies 5 right of and 3 below the corner of the hovered button at
        // (110, 10), near the edge and away from its caption.
        const auto at = [&] (int x, int y) { return shot.getPixelAt (origin.x + x, origin.y + y); };
        EXPECT_EQ (at (115, 13), lf->GetColour ("button-hover"));
        EXPECT_EQ (at (215, 13), lf->GetColour ("button-pushed"));
        EXPECT_EQ (at (215, 58), lf->GetColour ("button-normal-important"));
        EXPECT_TRUE (coloursMatch (at (233, 152), lf->findColour (juce::ProgressBar::foregroundColourId)));
    }

    lf.reset();
    // Asks without creating, as getInstance could make a new look and hide that the old one had
    // unregistered itself.
    EXPECT_EQ (ZTLookAndFeel::getInstanceWithoutCreating(), nullptr);
}
