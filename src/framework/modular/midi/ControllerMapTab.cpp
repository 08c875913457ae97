/*
 * Lays out the learn switch, the mapping table and the scope chooser, and ties them to one
 * ControlMappingManager that does the mapping work. The constructor takes that manager from the
 * core once and registers the tab with it; the destructor takes the registrations back. Clicks and
 * show or hide events go from the tab to the manager, and its change messages come back to refresh
 * the learn button. Without a manager the tab still draws, with an empty table and a button that
 * does nothing.
 */
#include "framework/modular/midi/ControllerMapTab.h"

#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "services/ZTPrefs.h"

#include <iterator>

ControllerMapTab::ControllerMapTab (ZTCore* instanceCore)
{
    learnButton.setName ("learnButton");
    learnButton.setButtonText (TRANS ("MIDI Learn"));
    learnButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF808080u));
    learnButton.addListener (this);
    learnButton.setWantsKeyboardFocus (false);
    learnButton.setBounds (5, 5, 104, 24);
    addAndMakeVisible (learnButton);

    controllerTable.setName ("controllerTable");
    controllerTable.setBounds (5, 35, 432, 600);
    addAndMakeVisible (controllerTable);

    mappingTypeLabel.setName ("mapping_type");
    mappingTypeLabel.setText (TRANS ("New Mapping Type:"), juce::dontSendNotification);
    mappingTypeLabel.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    mappingTypeLabel.setJustificationType (juce::Justification::centredRight);
    mappingTypeLabel.setEditable (false, false, false);
    mappingTypeLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFD0D0D0u));
    mappingTypeLabel.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    mappingTypeLabel.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    mappingTypeLabel.setBounds (147, 5, 144, 24);
    addAndMakeVisible (mappingTypeLabel);

    newPresetType.setName ("newPresetType");
    newPresetType.setEditableText (false);
    newPresetType.setJustificationType (juce::Justification::centredLeft);
    newPresetType.setTextWhenNothingSelected ({});
    newPresetType.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    newPresetType.addListener (this);
    newPresetType.setBounds (296, 7, 89, 22);
    addAndMakeVisible (newPresetType);

    // This calls resized() at once, which replaces the table's 432 by 600 with 594 by 352; its
    // position of 5, 35 stays.
    setSize (600, 400);

    core = instanceCore;
    // A null core, or a mapping control of another class, leaves this null, so later calls through
    // it are guarded. The pointer is used again in the destructor, so the manager has to outlive
    // the tab.
    mappingManager = core != nullptr ? dynamic_cast<ControlMappingManager*> (core->GetControlMapping()) : nullptr;
    controllerTable.setModel (mappingManager);

    struct Column { const char* title; int width; };
    static const Column columns[] = { { "Name", 130 }, { "Type", 44 }, { "Value", 45 }, { "Preset", 49 },
                                      { "Min", 35 }, { "Max", 35 }, { "Curve", 44 } };

    // Column ids run from 1 to 7 in array order, as JUCE does not accept 0 for a column. The table
    // passes these ids to its model, so moving an entry changes the id the model gets for it.
    for (int i = 0; i < (int) std::size (columns); ++i)
        controllerTable.getHeader().addColumn (TRANS (columns[i].title), i + 1, columns[i].width, 30, -1,
                                               juce::TableHeaderComponent::defaultFlags);

    if (mappingManager != nullptr)
        mappingManager->SetTable (&controllerTable);

    controllerTable.getViewport()->setScrollBarsShown (true, true);
    controllerTable.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFF24192Fu));
    // Auto-sizing asks the model for each column's width, so the model and the columns have to be
    // in place first.
    controllerTable.autoSizeAllColumns();

    if (mappingManager != nullptr)
        mappingManager->addChangeListener (this);

    controllerTable.setRowHeight (36);
    controllerTable.setAutoSizeMenuOptionShown (false);

    newPresetType.addItem ("Global", 1);
    newPresetType.addItem ("Preset", 2);
    // The asynchronous notification reaches comboBoxChanged later and writes the same choice back
    // to the options.
    newPresetType.setSelectedId (ZTPrefs::GetInterfaceOptions()->newMappingsAreGlobal ? 1 : 2, juce::sendNotificationAsync);

    UpdateLearnButton();
}

ControllerMapTab::~ControllerMapTab()
{
    if (mappingManager != nullptr)
    {
        mappingManager->SetTable (nullptr);
        mappingManager->removeChangeListener (this);
    }

    // The table's cells hold the manager as their listener: they go with the table, before the
    // manager could be asked about them again.
    controllerTable.setModel (nullptr);
}

void ControllerMapTab::UpdateLearnButton()
{
    const bool learning = mappingManager != nullptr && mappingManager->IsLearning();
    learnButton.setButtonText (learning ? TRANS ("Stop Learning") : TRANS ("MIDI Learn"));
}

void ControllerMapTab::TabShown()
{
    if (mappingManager != nullptr)
        mappingManager->startTimer (meterInterval);
}

void ControllerMapTab::TabHidden()
{
    if (mappingManager == nullptr)
        return;

    // The button is refreshed last because its caption is read from the manager's learning state.
    mappingManager->stopTimer();
    mappingManager->SetLearning (false);
    UpdateLearnButton();
}

void ControllerMapTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF24192Fu));
}

void ControllerMapTab::resized()
{
    controllerTable.setSize (getWidth() - 6, getHeight() - 48);
}

void ControllerMapTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Learning also ends by itself once a one-shot learn has made its mapping.
    if (mappingManager != nullptr && source == mappingManager)
        UpdateLearnButton();
}

void ControllerMapTab::buttonClicked (juce::Button* button)
{
    if (button != &learnButton || mappingManager == nullptr)
        return;

    // Read before the switch, as both the undo step and the new state depend on it: only starting
    // to learn opens a transaction, stopping does not.
    const bool learning = mappingManager->IsLearning();

    // The mappings learned next form one undo step under this name.
    if (! learning && core != nullptr && core->GetUndoManager() != nullptr)
        core->GetUndoManager()->beginNewTransaction (TRANS ("MIDI Learn"));

    mappingManager->SetLearning (! learning);
    UpdateLearnButton();
}

void ControllerMapTab::comboBoxChanged (juce::ComboBox* box)
{
    // Id 1 is "Global"; id 2, or 0 for no selection, stores false.
    if (box == &newPresetType)
        ZTPrefs::GetInterfaceOptions()->newMappingsAreGlobal = newPresetType.getSelectedId() == 1;
}
