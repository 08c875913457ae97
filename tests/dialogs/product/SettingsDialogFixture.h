#pragma once

// The settings dialogs over a host component: the products manager on the store stand-in, the
// dialog registry, the look and feel, and $OLVANE_OPEN_LOG collecting what would be opened.
#include "ManagerFixture.h"
#include "dialogs/SafeDialogManager.h"
#include "dialogs/product/InstallOptionsControls.h"
#include "support/ComponentImage.h"
#include "ui/DMLookAndFeel.h"

#include <cstdlib>

namespace olvane::test
{
struct SettingsDialogTest : ManagerTest
{
    SettingsDialogTest()
    {
        SafeDialogManager::Acquire();
        ZTLookAndFeel::getInstance (lookAndFeel.get());
        ::setenv ("OLVANE_OPEN_LOG", openLog.getFullPathName().toRawUTF8(), 1);

        host.setBounds (0, 0, 1024, 830);
        host.setVisible (true);
        main.setBounds (host.getLocalBounds());
        host.addAndMakeVisible (main);
        host.setLookAndFeel (lookAndFeel.get());
    }

    ~SettingsDialogTest() override
    {
        EventRecorder::pump (20);
        host.setLookAndFeel (nullptr);
        ::unsetenv ("OLVANE_OPEN_LOG");
        SafeDialogManager::Release();
    }

    /** A product in the install queue, as a click on its install button leaves it. */
    VaskelProduct* queueProduct()
    {
        auto* product = create (addProduct ("1001", "Glasswing"));
        manager->GetInstallQueue().add (product);
        return product;
    }

    juce::StringArray opened() const
    {
        juce::StringArray lines;
        lines.addLines (openLog.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** Types into a folder editor and leaves it, as a click elsewhere would. */
    static void typeAndLeave (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        editor.focusLost (juce::Component::focusChangedByMouseClick);
        EventRecorder::pump (20);
    }

    /** Presses an answer of the message dialog that is showing. */
    static void answer (SafeMsgDialog& questions, int result)
    {
        ASSERT_TRUE (questions.IsShowing());
        auto* button = questions.GetButtonForResult (result);
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        EventRecorder::pumpUntil ([&] { return ! questions.IsShowing(); }, 2000);
        EventRecorder::pump (20);
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        EventRecorder::pump (20);
    }

    void saveScreenshot (const juce::String& name)
    {
        EXPECT_TRUE (savePng (paintToImage (host), juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/" + name)));
    }

    juce::TemporaryFile openLogFile;
    juce::File openLog = openLogFile.getFile();
    std::unique_ptr<DMLookAndFeel> lookAndFeel = std::make_unique<DMLookAndFeel>();
    juce::Component host, main;
};

} // namespace olvane::test
