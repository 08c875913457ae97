#pragma once

#include "framework/modular/midi/MPETableListBox.h"
#include "framework/modular/midi/MPETableModel.h"
#include "framework/modular/midi/TabPanelEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MPEMappingManager;
class ZTCore;

/** The MIDI side panel's MPE tab: the MPE assignments in a table, the pitch-bend range and the
    Show/Hide switch of the highlight of MPE-assignable controls, which is on only while the tab is
    shown and the user chose to show it.

    Message thread only, like every component. */
class MPETab : public juce::Component,
               public juce::ChangeListener,
               public TabPanelEvents,
               public juce::Slider::Listener,
               public juce::Button::Listener
{
public:
    explicit MPETab (ZTCore* core);
    ~MPETab() override;

    /** Brings the widgets up to date with the MPE settings, after an undo or a preset load. */
    void Refresh();

    /** "Hide" while the highlight is on, else "Show". */
    void UpdateShowHideButton();

    void TabShown() override;
    void TabHidden() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    juce::Slider& GetBendRange() noexcept                    { return bendRange; }
    juce::ToggleButton& GetPitchBendToggle() noexcept        { return pitchBendToggle; }
    juce::TextButton& GetShowControlsButton() noexcept       { return showControlsButton; }
    MPETableListBox& GetTable() noexcept                     { return mpeTable; }

private:
    MPEMappingManager* manager() const;
    void setHighlight (bool on);

    ZTCore* core = nullptr;
    // The model is declared before the table that refers to it, so it outlives the table.
    MPETableModel mpeTableModel;
    bool showMPEControls = false;
    MPETableListBox mpeTable;
    juce::Slider bendRange;
    juce::ToggleButton pitchBendToggle;
    juce::TextButton showControlsButton;

    JUCE_DECLARE_NON_COPYABLE (MPETab)
};
