/*
 * Paints dialogs over a mock window into images, saves them as PNG files for people to look at,
 * and compares a few pixels with expected colours. The mock content goes into the fixture's main
 * component, the dialog opens above it, and the whole host is painted, so the veil's blending
 * shows too. Asking a question lays the dialog out at once, so no messages have to run before
 * painting.
 */
#include "DialogTestSupport.h"

#include "dialogs/SafeMsgDialog.h"
#include "support/ComponentImage.h"
#include "ui/ZTLookAndFeel.h"

using namespace olvane::test;

namespace
{
    /** Something to look at behind the veil: a toolbar, a list of rows and a status strip. */
    class FakeWindowContent : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff282828));
            g.setColour (juce::Colour (0xff24192f));
            g.fillRect (0, 0, getWidth(), 60);
            g.setColour (juce::Colours::white);
            g.setFont (20.0f);
            g.drawText ("Olvane", 20, 0, 200, 60, juce::Justification::centredLeft);

            for (int row = 0; row < 8; ++row)
            {
                // Rows are 80 high at a step of 90, the first from 80 to 160. This leaves plain
                // background between the toolbar and the first row, which the veil check relies
                // on.
                auto r = juce::Rectangle<int> (20, 80 + row * 90, getWidth() - 40, 80);
                g.setColour (juce::Colour (row % 2 == 0 ? 0xff3a3a3a : 0xff333333));
                g.fillRect (r);
                g.setColour (juce::Colour (0xffa6a6a6));
                g.drawText ("Product " + juce::String (row + 1), r.reduced (16, 0), juce::Justification::centredLeft);
            }
        }
    };

    class DialogScreenshot : public DialogFixture
    {
    protected:
        // The fixture takes ownership of the returned object, so it lives until the test body's
        // dialogs have gone.
        DialogScreenshot()  { lookAndFeel.reset (ZTLookAndFeel::getInstance()); }
        ~DialogScreenshot() override { lookAndFeel.reset(); }

        std::unique_ptr<ZTLookAndFeel> lookAndFeel;
    };
} // namespace

TEST_F (DialogScreenshot, AQuestionOverTheWindow)
{
    FakeWindowContent window;
    window.setBounds (main.getLocalBounds());
    main.addAndMakeVisible (window);

    RecordingOwner owner;
    SafeMsgDialog dialog (&owner, &main);
    dialog.AskYesNoCancel ("unsaved", "Unsaved Changes",
                           "The install options have changed. Do you want to keep the new options before "
                           "the next download starts? Choosing No restores the options you had before.",
                           {}, {}, {}, {});

    auto image = paintToImage (host);
    const auto file = juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/question-dialog.png");
    ASSERT_TRUE (savePng (image, file)) << file.getFullPathName();

    auto* frame = dialog.GetFrame();
    // The image covers the host, so both areas are converted to its coordinates before pixels are
    // picked.
    const auto frameArea = host.getLocalArea (frame, frame->getLocalBounds());
    const auto body = host.getLocalArea (&dialog, dialog.getLocalBounds());

    EXPECT_TRUE (coloursMatch (image.getPixelAt (frameArea.getX() + 3, frameArea.getY() + 20), juce::Colour (0xff896aa8)))
        << "title bar";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (body.getX() + 5, body.getBottom() - 3), juce::Colour (0xff282828)))
        << "body";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (frameArea.getX(), frameArea.getCentreY()), juce::Colour (0xff808080)))
        << "outline";

    // This point lies below the 60 pixel toolbar and above the first row, on bare background.
    // Mixing 0x28 with 60% of 0x55 gives 40 + 0.6 * 45 = 67, or 0x43 per channel.
    const auto veiled = image.getPixelAt (5, 70);
    EXPECT_TRUE (coloursMatch (veiled, juce::Colour (0xff282828).interpolatedWith (juce::Colour (0xff555555), 0.6f)))
        << veiled.toDisplayString (true);
}

// Checks no colours; it passes once the prompt has been painted and the file written.
TEST_F (DialogScreenshot, ATextPromptOverTheWindow)
{
    FakeWindowContent window;
    window.setBounds (main.getLocalBounds());
    main.addAndMakeVisible (window);

    RecordingOwner owner;
    SafeMsgDialog dialog (&owner, &main);
    dialog.AskForText ("preset_name", 1, "Save Preset", "Name of the new preset:", "Warm Pad 2", {});

    const auto file = juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/text-prompt.png");
    ASSERT_TRUE (savePng (paintToImage (host), file)) << file.getFullPathName();
}
