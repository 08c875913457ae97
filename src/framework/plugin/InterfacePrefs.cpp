/*
 * Builds a fixed-layout preferences page and keeps its controls and the shared interface options
 * in step. The constructor creates the controls, registers the page as their listener, hides what
 * the framework switches or the theme count rule out, and then calls RefreshControls to load the
 * stored values. From then on the listener callbacks carry each user change back into the options,
 * and some also act on the running GUI. Most refreshes of a control are silent, but the two combo
 * boxes notify asynchronously, so their loaded values come back through comboBoxChanged. The GUI
 * manager may be null, and code that needs it checks first.
 */
#include "framework/plugin/InterfacePrefs.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ContainerModuleServices.h"
#include "services/Events.h"
#include "services/ZTPrefs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace interfaceprefs
{
// The page's unique_ptr member owns the control, since addAndMakeVisible only links it as a child.
// The reference keeps the concrete type, so the caller can go on configuring the control, as with
// setRadioGroupId.
template <typename Control>
Control& place (juce::Component& page, std::unique_ptr<Control>& control, std::unique_ptr<Control> made,
                juce::Rectangle<int> bounds)
{
    control = std::move (made);
    page.addAndMakeVisible (*control);
    control->setBounds (bounds);
    return *control;
}

std::unique_ptr<juce::ToggleButton> toggle (const juce::String& name, const juce::String& text = {})
{
    // With no text given, the name doubles as the caption. The name is set separately because the
    // button's constructor takes the caption, and the two may differ.
    auto button = std::make_unique<juce::ToggleButton> (text.isEmpty() ? name : text);
    button->setName (name);
    return button;
}

std::unique_ptr<juce::Label> label (const juce::String& name, const juce::String& text, juce::Justification justification)
{
    auto caption = std::make_unique<juce::Label> (name, text);
    PrefPage::StyleLabel (*caption, justification);
    return caption;
}

std::unique_ptr<juce::ComboBox> comboBox (const juce::String& name)
{
    auto box = std::make_unique<juce::ComboBox> (name);
    // Only listed items can be chosen, which lets comboBoxChanged store the shown text as a theme
    // name.
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setTextWhenNoChoicesAvailable ("(no choices)");
    return box;
}
} // namespace interfaceprefs

InterfacePrefs::InterfacePrefs (ZTCore& instanceCore) : core (instanceCore)
{
    using namespace interfaceprefs;
    const auto left = juce::Justification::centredLeft, right = juce::Justification::centredRight;

    // Bounds are absolute because resized() does nothing. Right-aligned captions end at x = 176
    // and their controls start a few pixels further on. Rows are not created in top-to-bottom
    // order, so compare the y values before moving or adding one.
    place (*this, doubleClickLabel, label ("doubleClickControlBehavior", "On Control Double-Click:", right), { 0, 101, 176, 24 });
    // The shared radio group makes this button and the next exclusive: switching one on switches
    // its sibling off, so the pair stands for the single doubleClickToEdit flag.
    place (*this, editValue, toggle ("Edit Value"), { 181, 101, 112, 24 }).setRadioGroupId (2);
    place (*this, centerValue, toggle ("Center Value", "Sets Default Value"), { 277, 101, 200, 24 }).setRadioGroupId (2);

    auto& slider = place (*this, tooltipDelay, std::make_unique<juce::Slider> ("Tooltip delay time"), { 184, 38, 144, 24 });
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The range has to be set before RefreshControls loads the stored delay, because a JUCE slider
    // limits each value to its current range. Values move in steps of 10 milliseconds.
    slider.setRange (ZTPrefsOptions::minTooltipDelayMils, ZTPrefsOptions::maxTooltipDelayMils, 10.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, true, 40, 20);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xFFCDBD23));

    place (*this, tooltipDelayLabel, label ("Tooltip Delay Label", "Tooltip Delay:", right), { 0, 37, 176, 24 });
    place (*this, milsText, label ("Mils Text", "milliseconds", left), { 328, 38, 80, 24 });
    place (*this, showTooltipsOnChange, toggle ("Show Tooltips on Change", "Show Tooltips When Automating Controls"), { 16, 173, 400, 24 });
    place (*this, mouseWheel, toggle ("Mouse Wheeel Moves Control Option", "Mouse Wheel Adjusts Control Value"), { 16, 125, 400, 24 });

    auto resetButton = std::make_unique<juce::TextButton> ("Reset To Default Window Size");
    resetButton->setName ("SetDefaultWindowSize");
    place (*this, defaultWindowSize, std::move (resetButton), { 16, 8, 200, 24 });

    place (*this, programChanges, toggle ("ProgramChangesToPreset", "MIDI Program Changes Should Change Current Preset"), { 16, 197, 400, 24 });
    place (*this, askToSave, toggle ("askToSavePresets", "Ask To Save Modified Presets"), { 16, 221, 432, 24 });
    place (*this, showTooltipsOnMouseDown, toggle ("Show Tooltips On Mouse Down", "Show Tooltips When Adjusting Controls With Mouse"), { 16, 149, 400, 24 });
    place (*this, knobMovementLabel, label ("Knob Movement Label", "Knob Movement:\n\n", right), { 48, 67, 128, 24 });

    auto& knobs = place (*this, knobStyle, comboBox ("Knob Style"), { 184, 67, 144, 24 });
    // These ids are a contract with two other places: RefreshControls selects by id (1 to 3),
    // while comboBoxChanged reads the zero-based index (0 to 2). Inserting or reordering items
    // means changing both.
    knobs.addItem ("Vertical Drag", 1);
    knobs.addItem ("Horizontal Drag", 2);
    knobs.addItem ("Rotary Drag", 3);

    place (*this, useOpenGL, toggle ("useOpenGL", "Use OpenGL Hardware Acceleration"), { 16, 297, 368, 24 });
    place (*this, useMPE, toggle ("useMPE", "Enable MPE mode"), { 16, 271, 368, 24 });
    place (*this, saveLastMIDI, toggle ("saveLastMIDIForPlugins", "Remember MIDI Mappings For New Plug-in Instances"), { 16, 246, 392, 24 });
    place (*this, themeLabel, label ("themelabel", "Theme:", right), { 224, 8, 60, 24 });
    place (*this, themeDrop, comboBox ("themeDrop"), { 288, 8, 144, 24 });

    // The page listens to controls it owns itself, so no listener has to be removed before the
    // page is destroyed.
    for (auto* button : { editValue.get(), centerValue.get(), showTooltipsOnChange.get(), mouseWheel.get(),
                          programChanges.get(), askToSave.get(), showTooltipsOnMouseDown.get(), useOpenGL.get(),
                          useMPE.get(), saveLastMIDI.get() })
        button->addListener (this);

    // Registered apart from the loop above because a TextButton pointer does not fit that list of
    // ToggleButton pointers.
    defaultWindowSize->addListener (this);
    tooltipDelay->addListener (this);
    knobStyle->addListener (this);
    themeDrop->addListener (this);

    setSize (pageWidth, pageHeight);

    const auto& switches = ZTPrefs::getInstance()->GetFrameworkSwitches();

    // A control that is not offered is hidden, not left out, so RefreshControls and buttonClicked
    // can use the pointers without null checks.
    if (! switches.HasMPE)
        useMPE->setVisible (false);

    if (! switches.HasOpenGL)
        useOpenGL->setVisible (false);
    else if (! switches.HasMPE)
        useOpenGL->setTopLeftPosition (useMPE->getPosition());

    // Themes are offered only when there is a real choice, that is, two or more. Without a GUI
    // manager or container the box stays hidden and empty.
    auto* gui = core.GetGuiManager();
    auto* container = gui != nullptr ? gui->GetZTContainer() : nullptr;

    if (container != nullptr && container->GetThemeCount() > 1)
    {
        themeDrop->setVisible (true);
        themeLabel->setVisible (true);
        themeDrop->clear (juce::dontSendNotification);

        // The item id is the theme index plus one because JUCE reserves id 0 for "nothing
        // selected". A nameless theme is skipped but still uses up its number: with names "A", ""
        // and "C" the ids are 1 and 3, matching the numbering in RefreshControls.
        for (int i = 0; i < container->GetThemeCount(); ++i)
            if (const auto name = container->GetThemeName (i); name.isNotEmpty())
                themeDrop->addItem (name, i + 1);
    }
    else
    {
        themeDrop->setVisible (false);
        themeLabel->setVisible (false);
    }

    // Comes last because it needs the slider range, the knob items and the theme items in place.
    RefreshControls();
}

InterfacePrefs::~InterfacePrefs() = default;

// Returns 0 when the GUI manager or the container is absent, so a count above zero also tells
// RefreshControls that its container pointer is not null.
int InterfacePrefs::themeCount() const
{
    auto* gui = core.GetGuiManager();
    auto* container = gui != nullptr ? gui->GetZTContainer() : nullptr;
    return container != nullptr ? container->GetThemeCount() : 0;
}

void InterfacePrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

//==============================================================================
void InterfacePrefs::RefreshControls()
{
    // Selecting one radio button also clears the other, so only the one that applies is set.
    const auto* options = ZTPrefs::GetInterfaceOptions();
    const auto quiet = juce::dontSendNotification;

    (options->doubleClickToEdit ? editValue : centerValue)->setToggleState (true, quiet);
    tooltipDelay->setValue (options->tooltipDelayMils, quiet);

    // The asynchronous notification reaches comboBoxChanged later, which maps the item back to the
    // same style: Rotary selects id 3, which is index 2, which is stored as Rotary. A style
    // outside these three leaves the selection as it was.
    switch (options->knobStyle)
    {
        case juce::Slider::RotaryVerticalDrag:   knobStyle->setSelectedId (1, juce::sendNotificationAsync); break;
        case juce::Slider::RotaryHorizontalDrag: knobStyle->setSelectedId (2, juce::sendNotificationAsync); break;
        case juce::Slider::Rotary:               knobStyle->setSelectedId (3, juce::sendNotificationAsync); break;
        default: break;
    }

    showTooltipsOnChange->setToggleState (options->showTooltipsWhenAdjustingAControl, quiet);
    mouseWheel->setToggleState (options->mouseWheelingOverControlsAdjustsValue, quiet);
    programChanges->setToggleState (options->programChangesChangePresets, quiet);
    askToSave->setToggleState (options->askToSave, quiet);
    showTooltipsOnMouseDown->setToggleState (options->showTooltipsOnMouseDown, quiet);
    useOpenGL->setToggleState (options->useOpenGL, quiet);
    saveLastMIDI->setToggleState (options->rememberLastPluginControllerInfo, quiet);
    // Sets the baseline that buttonClicked compares against, so each refresh renews it.
    openGLStateShown = options->useOpenGL;

    if (options->mpeMode)
        useMPE->setToggleState (true, quiet);

    // The current theme wins over the module's default one; with neither in the list, the first.
    auto* gui = core.GetGuiManager();
    auto* container = gui != nullptr ? gui->GetZTContainer() : nullptr;
    const auto n = themeCount();
    juce::String preferred;

    // At least two themes implies a container, so the dereference needs no check of its own. A
    // module that does not provide ContainerModuleServices leaves the preferred name empty, and
    // the loop below then ignores it.
    if (n >= 2)
        if (auto* services = dynamic_cast<ContainerModuleServices*> (container->GetContainerModule()))
            preferred = services->GetResources().GetDefaultTheme();

    int chosen = 0;
    const auto current = container != nullptr ? container->GetCurrentTheme() : juce::String();

    // The current theme may overwrite an earlier match, while the default only fills a gap. With
    // themes A, B, C, default B and current C, chosen goes from 2 to 3; with current A it becomes
    // 1 and B no longer counts.
    for (int i = 0; i < n; ++i)
    {
        const auto name = container->GetThemeName (i);

        if (name == current)
            chosen = i + 1;
        else if (chosen == 0 && preferred.isNotEmpty() && name == preferred)
            chosen = i + 1;
    }

    // A hidden, empty box would hand an empty name back to "activeTheme" and erase the stored
    // theme of a module that offers one theme or none.
    if (themeDrop->getNumItems() > 0)
        themeDrop->setSelectedId (chosen != 0 ? chosen : 1, juce::sendNotificationAsync);
}

//==============================================================================
void InterfacePrefs::buttonClicked (juce::Button* button)
{
    // Options are written before any dialog or GUI call, so the preference is kept even when there
    // is no GUI manager.
    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto on = button->getToggleState();

    if (button == editValue.get())
        options->doubleClickToEdit = true;
    else if (button == centerValue.get())
        options->doubleClickToEdit = false;
    else if (button == showTooltipsOnChange.get())
        options->showTooltipsWhenAdjustingAControl = on;
    else if (button == mouseWheel.get())
        options->mouseWheelingOverControlsAdjustsValue = on;
    else if (button == programChanges.get())
        ZTPrefs::SetProgramChangesChangePresets (on);
    else if (button == askToSave.get())
        options->askToSave = on;
    else if (button == showTooltipsOnMouseDown.get())
        options->showTooltipsOnMouseDown = on;
    else if (button == saveLastMIDI.get())
        options->rememberLastPluginControllerInfo = on;
    else if (button == useOpenGL.get())
    {
        // If the page loaded with OpenGL on, switching it off shows the notice, and switching it
        // back on shows none.
        options->useOpenGL = on;

        // The page remembers the state it was opened with: going back to it needs no restart.
        if (on != openGLStateShown)
            showRestartNotice (on);
    }
    else if (button == useMPE.get())
    {
        // Unlike OpenGL, MPE mode is passed to the running GUI at once. The controller warning
        // appears only on switching on, and only while displayMPEWarning is set.
        options->mpeMode = on;

        if (auto* gui = core.GetGuiManager())
        {
            gui->SetMPEMode (on);

            if (on && options->displayMPEWarning)
            {
                const auto& product = ZTPrefs::getInstance()->GetFullProductName();
                gui->ShowMessageDialog ("mpeWarning", "MPE Controller Required!",
                                        "MPE Mode requires an MPE-compatible MIDI controller. Without a proper MPE controller, "
                                            + product + " will only play a single voice.",
                                        2, false, {}, true, "Do Not Show This Again");
            }
        }
    }
    else if (button == defaultWindowSize.get())
        resetWindowSize();
}

void InterfacePrefs::showRestartNotice (bool nowOn)
{
    auto* gui = core.GetGuiManager();

    if (gui == nullptr)
        return;

    const auto& product = ZTPrefs::getInstance()->GetFullProductName();
    auto text = "This change will be made when " + product + " is restarted.";

    // The performance warning matters only when acceleration is being turned on; turning it off
    // shows just the restart sentence.
    if (nowOn)
        text << "\n\nWarning: If your computer does not support hardware acceleration, this may actually slow down "
             << product << " or increase CPU usage.";

    gui->ShowMessageDialog ("restart_drovix", "Restart of " + product + " Required", text, 3, false, {}, false, {});
}

void InterfacePrefs::resetWindowSize()
{
    auto* gui = core.GetGuiManager();

    if (gui == nullptr)
        return;

    const auto width = gui->GetDefaultWidth(), height = gui->GetDefaultHeight();

    // A plug-in editor among the GUI's parents takes precedence over a document window. The editor
    // is only resized, whereas the window is also centred; with neither, nothing happens.
    if (auto* editor = gui->findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->setSize (width, height);
    else if (auto* window = gui->findParentComponentOfClass<juce::DocumentWindow>())
        window->centreWithSize (width, height);
}

void InterfacePrefs::sliderValueChanged (juce::Slider* slider)
{
    if (slider != tooltipDelay.get())
        return;

    const auto milliseconds = (int) slider->getValue();
    // The delay is stored for later and also handed to the live tooltip manager, so it takes
    // effect without reopening anything.
    ZTPrefs::GetInterfaceOptions()->tooltipDelayMils = milliseconds;

    if (auto* gui = core.GetGuiManager())
        gui->GetToolTipManager().SetHoverDelay (milliseconds);
}

void InterfacePrefs::comboBoxChanged (juce::ComboBox* box)
{
    auto* options = ZTPrefs::GetInterfaceOptions();

    if (box == knobStyle.get())
    {
        // The index is -1 when nothing is selected, and that falls back to vertical drag together
        // with index 0.
        const auto index = box->getSelectedItemIndex();
        options->knobStyle = index <= 0 ? juce::Slider::RotaryVerticalDrag
                           : index == 1 ? juce::Slider::RotaryHorizontalDrag
                                        : juce::Slider::Rotary;
    }
    else if (box == themeDrop.get())
    {
        // The theme is stored by name, not by id. A refresh that changes the selection also
        // arrives here, so a fallback picked by RefreshControls is stored and announced like a
        // user's choice.
        options->activeTheme = box->getText();
        ZTPrefs::getInstance()->sendActionMessage (Events::prefsChanged);
    }
}
