/*
 * Checks the search field's layout and the icon at its right end, which is a disabled magnifier
 * while the field is empty and an enabled clear button once it holds text. Text changes and clicks
 * take effect through the message loop, so the tests pump it until the expected state appears
 * before they look at the button, the text or the painted pixels.
 */
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "ui/CustomSearchControl.h"

#include <gtest/gtest.h>

using olvane::test::EventRecorder;
using olvane::test::coloursMatch;
using olvane::test::paintToImage;

namespace
{
    // Counts change notifications, so a test can tell one change from two that leave the same
    // text.
    struct ChangeCounter : public juce::TextEditor::Listener
    {
        void textEditorTextChanged (juce::TextEditor&) override    { ++changes; }
        int changes = 0;
    };

    /** The pixels of the icon, as painted in the field. */
    juce::Array<juce::Colour> iconPixels (CustomSearchControl& field)
    {
        const auto image = paintToImage (field);
        juce::Array<juce::Colour> pixels;

        const auto icon = field.getClearButton().getBounds();

        for (int y = icon.getY(); y < icon.getBottom(); ++y)
            for (int x = icon.getX(); x < icon.getRight(); ++x)
                pixels.add (image.getPixelAt (x, y));

        return pixels;
    }
} // namespace

TEST (CustomSearchControl, TheIconAndTheTextKeepTheirPlaces)
{
    CustomSearchControl field;
    field.setBounds (0, 0, 150, 24);

    // 16 pixels square at the right edge: 150 - 16 = 134, and (24 - 16) / 2 = 4 from the top.
    EXPECT_EQ (field.getClearButton().getBounds(), juce::Rectangle<int> (134, 4, 16, 16));
    EXPECT_EQ (field.getClearButton().getName(), "Clear Search");
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "Search...");

    auto* viewport = dynamic_cast<juce::Viewport*> (field.getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    // The viewport ends at 2 + 132 = 134, exactly where the icon begins.
    EXPECT_EQ (viewport->getBounds(), juce::Rectangle<int> (2, 1, 132, 22));

    // Long text scrolls inside the viewport: it never reaches under the icon.
    field.setText (juce::String::repeatedString ("search ", 40), false);
    field.moveCaretToEnd();
    EXPECT_LE (viewport->getRight(), 134);
}

TEST (CustomSearchControl, TypingShowsTheClearIconAndClearingEmptiesTheFieldOnce)
{
    CustomSearchControl field;
    field.setBounds (0, 0, 150, 24);
    ChangeCounter counter;
    field.addListener (&counter);

    auto& button = field.getClearButton();
    EXPECT_FALSE (button.isEnabled()) << "the magnifier does nothing";
    const auto magnifierLook = iconPixels (field);

    field.insertTextAtCaret ("a");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return button.isEnabled(); }));
    EXPECT_TRUE (iconPixels (field) != magnifierLook) << "the clear icon";

    field.insertTextAtCaret ("b");
    // Waits for both typed letters to be reported before the counter is cleared; a late report
    // would otherwise be counted as part of the click.
    EventRecorder::pumpUntil ([&] { return counter.changes == 2; });

    // Clicking the clear icon: one change, the magnifier back.
    counter.changes = 0;
    button.triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return field.getText().isEmpty() && counter.changes > 0; }));
    // Pumps on after the first report, so that a second, unwanted one would have time to arrive
    // before the count is checked.
    EventRecorder::pump (50);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_FALSE (button.isEnabled());
    EXPECT_TRUE (iconPixels (field) == magnifierLook);

    // Deleting the last character by hand shows the magnifier too.
    field.insertTextAtCaret ("x");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return button.isEnabled(); }));
    // The key goes straight to the field, so the test does not depend on keyboard focus.
    field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! button.isEnabled(); }));

    // The counter is destroyed before the field, being declared after it, so the field must let go
    // of it first.
    field.removeListener (&counter);
}
