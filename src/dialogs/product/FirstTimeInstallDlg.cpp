/*
 * Collects the install options in a working copy and, on closing, either lets the manager's queued
 * work go on or drops it. Show takes a fresh copy of the manager's settings and puts this
 * component in a new window, and the option controls edit that copy in place. Continue hands the
 * copy to the manager and saves it, while Cancel hands over nothing. Both then pass through
 * CanCloseDialog, where the accepted flag decides about the queue, so the flag has to be settled
 * before that call.
 */
#include "dialogs/product/FirstTimeInstallDlg.h"

#include "products/ProductsManager.h"

namespace
{
    std::unique_ptr<juce::TextButton> makeInstallDlgButton (const juce::String& name, const juce::String& text,
                                                  juce::Rectangle<int> bounds)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        button->setButtonText (juce::translate (text));
        button->setBounds (bounds);
        return button;
    }

    // The rectangles are matched to the controls by position alone and share one type, so a
    // swapped pair still compiles and merely misplaces controls. In the first row the 352-wide box
    // at x 70 ends at 422, and the 24-wide one at 433 follows after a gap of 11.
    const InstallOptionsControls::Layout installDlgLayout {
        { 70, 216, 352, 24 }, { 37, 186, 264, 24 }, { 433, 216, 24, 24 },
        { 70, 279, 352, 24 }, { 38, 250, 244, 24 }, { 433, 280, 24, 24 },
        { 37, 74, 184, 24 }, { 205, 74, 117, 24 }, { 205, 101, 168, 24 }, { 37, 101, 141, 24 }, { 341, 74, 104, 24 },
        { 37, 157, 416, 24 }
    };
} // namespace

FirstTimeInstallDlg::FirstTimeInstallDlg (ProductsManager& managerToUse)
    : manager (managerToUse)
{
    messageDialog = std::make_unique<SafeMsgDialog> (this, this);
    // The controls edit this very settings object, so new values are assigned into it rather than
    // replacing it, and UpdateControls has to follow each assignment before they show.
    options = std::make_unique<InstallOptionsControls> (*this, settings, *messageDialog, installDlgLayout);

    heading = std::make_unique<juce::Label> ("new label",
                                             juce::translate ("Please select your custom installation options.\n"
                                                              "You can change these options in the Settings at any time."));
    heading->setFont (juce::Font (15.0f, juce::Font::plain));
    heading->setJustificationType (juce::Justification::centredLeft);
    heading->setEditable (false, false, false);
    heading->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    heading->setColour (juce::TextEditor::backgroundColourId, juce::Colour());
    heading->setBounds (32, 8, 448, 64);
    addAndMakeVisible (*heading);

    continueButton = makeInstallDlgButton ("installbutton", "Continue", { 335, 343, 150, 24 });
    cancelButton = makeInstallDlgButton ("cancelButton", "Cancel", { 174, 343, 150, 24 });

    for (auto* button : { continueButton.get(), cancelButton.get() })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    settings = manager.GetSettingsCopy();
    UpdateControls();

    setSize (520, 400);
}

FirstTimeInstallDlg::~FirstTimeInstallDlg()
{
    // The manager must not ask a dialog that is gone.
    closeHostingDialog();
}

void FirstTimeInstallDlg::Show (juce::Component* parent)
{
    accepted = false;
    settings = manager.GetSettingsCopy();
    // Has to come before UpdateControls, which switches VST3 on when no format is left: a record
    // with AU as its only format therefore opens with VST3 ticked.
    settings.InstallAU = false;
    UpdateControls();

    closeHostingDialog();
    hostingDialog = std::make_unique<SafeDialog> (true, false, false);
    hostingDialog->listener = this;
    hostingDialog->ShowCentred (parent, this, juce::translate ("Choose Options"), "choose_install_options");
}

void FirstTimeInstallDlg::ShowFirstInstallOptions (ProductsManager& asking)
{
    jassert (&asking == &manager);
    juce::ignoreUnused (asking);

    auto& desktop = juce::Desktop::getInstance();
    // With no window on the desktop the parent is null.
    Show (desktop.getNumComponents() > 0 ? desktop.getComponent (0) : nullptr);
}

void FirstTimeInstallDlg::UpdateControls()
{
    options->UpdateControls();
}

void FirstTimeInstallDlg::closeHostingDialog()
{
    if (hostingDialog != nullptr)
        hostingDialog->CloseDialog();
}

//==============================================================================
void FirstTimeInstallDlg::buttonClicked (juce::Button* button)
{
    if (button == continueButton.get())
    {
        accepted = true;
        settings.ShowedFirstInstallOptionsDialog = true;
        // Runs before the copy is handed over, so a custom folder that was ticked but left empty
        // is stored as not in use.
        InstallOptionsControls::ClearEmptyCustomFolders (settings);
        manager.SetSettings (settings);

        // Stored at once: a program killed before its normal end would otherwise ask again at
        // the next install and put back a format the user left out.
        if (! manager.SaveSettingsNow())
            juce::Logger::writeToLog ("The install options could not be stored now; they are stored at exit");
    }
    else if (button != cancelButton.get())
    {
        return;
    }

    if (CanCloseDialog ({}))
        closeHostingDialog();
}

bool FirstTimeInstallDlg::CanCloseDialog (const juce::String&)
{
    if (accepted)
    {
        // Reads the record again and changes just the flag, so nothing else in it is overwritten
        // from the working copy. The flag is stored before the manager is told to go on.
        auto record = manager.GetSettingsCopy();
        record.ShowedFirstInstallOptionsDialog = true;
        manager.SetSettings (record);
        manager.ShowFirstInstallOptionsIfNeeded();
    }
    else
    {
        manager.StopAllActions();
    }

    return true;
}

bool FirstTimeInstallDlg::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Answers to the folder questions asked through messageDialog come in here. The controls act
    // on their own two ids and ignore others, so their return value is not needed.
    options->DialogResult (dialogId, result);
    return true;
}

void FirstTimeInstallDlg::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}
