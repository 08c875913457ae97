/*
 * Shows and edits the pitch-bend settings and the highlight switch above the assignment table. The
 * manager holds the settings: user input goes from the listener callbacks to it, and Refresh
 * copies its state back into the widgets without notification, so showing a value is not taken for
 * an edit. The manager is looked up anew on each use, because an instance may have none. The tab
 * itself holds only the user's Show/Hide choice, which is shared with the preferences.
 */
#include "framework/modular/midi/MPETab.h"

#include "framework/component/ZTCore.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "services/ZTPrefs.h"

// The core must not be null here, since the model and the table take it by reference.
MPETab::MPETab (ZTCore* instanceCore)
    : core (instanceCore),
      mpeTableModel (*instanceCore),
      mpeTable (*instanceCore, mpeTableModel)
{
    mpeTable.setName ("mpeTable");
    mpeTable.setBounds (5, 35, 348, 376);
    addAndMakeVisible (mpeTable);

    bendRange.setName ("bendRange");
    bendRange.setRange (2.0, 96.0, 1.0);
    bendRange.setSliderStyle (juce::Slider::IncDecButtons);
    bendRange.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 25, 20);
    bendRange.addListener (this);
    bendRange.setBounds (192, 6, 72, 24);
    addAndMakeVisible (bendRange);

    pitchBendToggle.setName ("Pitch Bend Range");
    pitchBendToggle.setButtonText (TRANS ("Pitch Bend Range (+/-):"));
    pitchBendToggle.addListener (this);
    pitchBendToggle.setBounds (5, 5, 187, 24);
    addAndMakeVisible (pitchBendToggle);

    showControlsButton.setName ("Show MPE Controls");
    showControlsButton.setButtonText (TRANS ("Show"));
    showControlsButton.addListener (this);
    showControlsButton.setBounds (280, 6, 65, 24);
    addAndMakeVisible (showControlsButton);

    // This calls resized at once, so the table goes from its first size to 592 by 352 (600 - 8,
    // 400 - 48) and keeps its position.
    setSize (600, 400);

    mpeTable.updateContent();
    // From here the model's timer can repaint rows of the table.
    mpeTableModel.SetListBox (&mpeTable);

    if (auto* mpe = manager())
    {
        bendRange.setEnabled (mpe->GetUsesPitchBend());
        pitchBendToggle.setToggleState (mpe->GetUsesPitchBend(), juce::dontSendNotification);
        bendRange.setValue (mpe->GetPitchBendRange(), juce::dontSendNotification);
    }

    showMPEControls = ZTPrefs::GetInterfaceOptions()->showMPEHighlitedControls;
}

MPETab::~MPETab()
{
    // The table is destroyed before the model, which would otherwise keep a pointer to a dead list
    // box.
    mpeTableModel.SetListBox (nullptr);
}

MPEMappingManager* MPETab::manager() const
{
    return core != nullptr ? MPEMappingManager::Of (*core) : nullptr;
}

void MPETab::setHighlight (bool on)
{
    if (auto* mpe = manager())
        mpe->SetHighlightControls (on);
}

void MPETab::Refresh()
{
    mpeTable.updateContent();
    mpeTable.repaint();

    if (auto* mpe = manager())
    {
        bendRange.setEnabled (mpe->GetUsesPitchBend());
        pitchBendToggle.setToggleState (mpe->GetUsesPitchBend(), juce::dontSendNotification);
        // The slider limits what it shows to 2 to 96. A range of 200 loaded from a preset appears
        // as 96, and as no notification is sent the manager keeps its 200.
        bendRange.setValue (mpe->GetPitchBendRange(), juce::dontSendNotification);
    }

    UpdateShowHideButton();
}

void MPETab::UpdateShowHideButton()
{
    auto* mpe = manager();
    showControlsButton.setButtonText (mpe != nullptr && mpe->GetHighlightControls() ? "Hide" : "Show");
}

void MPETab::TabShown()
{
    // The highlight comes back only if the user had left it on, and is not set again when it
    // already is.
    if (auto* mpe = manager(); mpe != nullptr && showMPEControls && ! mpe->GetHighlightControls())
        setHighlight (true);

    UpdateShowHideButton();
}

void MPETab::TabHidden()
{
    // showMPEControls keeps the user's choice for the next time the tab is shown.
    setHighlight (false);
    UpdateShowHideButton();
}

void MPETab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF24192Fu));
}

void MPETab::resized()
{
    mpeTable.setSize (getWidth() - 8, getHeight() - 48);
}

void MPETab::sliderValueChanged (juce::Slider* slider)
{
    // Each value change of the slider is an undo step of its own.
    if (auto* mpe = manager(); mpe != nullptr && slider == &bendRange)
        mpe->SetPitchBendRange ((int) bendRange.getValue(), true, true);
}

void MPETab::buttonClicked (juce::Button* button)
{
    auto* mpe = manager();

    if (mpe == nullptr)
        return;

    if (button == &pitchBendToggle)
    {
        mpe->SetUsesPitchBend (pitchBendToggle.getToggleState(), true, true);
        bendRange.setEnabled (pitchBendToggle.getToggleState());
    }
    else if (button == &showControlsButton)
    {
        setHighlight (! mpe->GetHighlightControls());
        // The choice is read back from the manager after the switch, then stored for later tabs as
        // well. TabHidden switches the highlight off without passing here, so it leaves the choice
        // alone.
        showMPEControls = mpe->GetHighlightControls();
        ZTPrefs::GetInterfaceOptions()->showMPEHighlitedControls = showMPEControls;
        UpdateShowHideButton();
    }
}
