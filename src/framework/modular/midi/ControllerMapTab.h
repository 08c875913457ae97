#pragma once

#include "framework/modular/midi/TabPanelEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ControlMappingManager;
class ZTCore;

/** The MIDI side panel's mapping tab: the instance's controller mappings in a table, the MIDI
    learn switch and the scope of new mappings. The manager is the table's model; the tab runs its
    value meters while shown and switches learning off when hidden.

    Message thread only, like every component. */
class ControllerMapTab : public juce::Component,
                         public juce::ChangeListener,
                         public TabPanelEvents,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener
{
public:
    explicit ControllerMapTab (ZTCore* core);
    ~ControllerMapTab() override;

    /** "Stop Learning" while the manager learns, else "MIDI Learn". */
    void UpdateLearnButton();

    void TabShown() override;
    void TabHidden() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    juce::TextButton& GetLearnButton() noexcept              { return learnButton; }
    juce::TableListBox& GetTable() noexcept                  { return controllerTable; }
    juce::ComboBox& GetNewPresetType() noexcept              { return newPresetType; }

    static constexpr int meterInterval = 20;

private:
    ControlMappingManager* mappingManager = nullptr;
    ZTCore* core = nullptr;
    juce::TextButton learnButton;
    juce::TableListBox controllerTable;
    juce::Label mappingTypeLabel;
    juce::ComboBox newPresetType;

    JUCE_DECLARE_NON_COPYABLE (ControllerMapTab)
};
