/*
 * Builds a second, working set of controls for a preference page and passes what the user does on
 * it to the original. The constructor takes the source's name and size and runs BuildControls,
 * which sends each direct child through copyOf and puts the result at the same bounds under the
 * same name. That name is the link between a copy and its original: the listener callbacks send
 * it, with any new value, to the source page. sourcePage turns null when the source is deleted,
 * and the callbacks then do nothing.
 */
#include "framework/plugin/PluginPrefsPage.h"

namespace pluginprefspage
{
/** The source's own colour for an id, else its look and feel's, never a parent's. The colours
    are gathered on a plain component and handed over together: a slider or combo box rebuilds its
    parts at every colour set one by one, which made a large page's copies several times slower. */
void copyColours (const juce::Component& from, juce::Component& to, std::initializer_list<int> ids)
{
    juce::Component gathered;

    // Each id becomes an explicit colour, even one that came from the look and feel, so a later
    // change of look and feel does not alter the copy's colours.
    for (auto id : ids)
        gathered.setColour (id, from.findColour (id, false));

    // The target gets at most one colourChanged call for the whole set, and none if every colour
    // was already the same.
    gathered.copyAllExplicitColoursTo (to);
}

// Tries the JUCE control classes in turn and returns null for any other component. dynamic_cast
// also matches derived classes, so a subclass of juce::Slider comes out as a plain juce::Slider
// without its own drawing or behaviour. The caller owns the result; where the page is added as a
// listener, it must outlive the copy.
std::unique_ptr<juce::Component> copyOf (juce::Component& c, PluginPrefsPage& page)
{
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
    {
        auto copy = std::make_unique<juce::ToggleButton> (toggle->getButtonText());
        copy->setRadioGroupId (toggle->getRadioGroupId());
        // The copy has no parent yet, so switching it on within its radio group turns off no other
        // button.
        copy->setToggleState (toggle->getToggleState(), juce::dontSendNotification);
        copy->addListener (&page);
        return copy;
    }

    if (auto* text = dynamic_cast<juce::TextButton*> (&c))
    {
        auto copy = std::make_unique<juce::TextButton> (text->getButtonText());
        copy->addListener (&page);
        return copy;
    }

    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        auto copy = std::make_unique<juce::Slider>();
        copy->setSliderStyle (slider->getSliderStyle());
        // The second argument of setTextBoxStyle means read-only, hence the inverted editable
        // flag.
        copy->setTextBoxStyle (slider->getTextBoxPosition(), slider->isTextBoxEditable() == false,
                               slider->getTextBoxWidth(), slider->getTextBoxHeight());
        // The range must come before the value: a new slider runs from 0 to 10, so a source value
        // of 50 set first would be cut to 10. jmax keeps the end from lying below the start: 5 and
        // 3 give 5 to 5.
        copy->setRange (slider->getMinimum(), juce::jmax (slider->getMinimum(), slider->getMaximum()), slider->getInterval());
        copyColours (c, *copy, { juce::Slider::thumbColourId, juce::Slider::backgroundColourId, juce::Slider::trackColourId,
                                 juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                                 juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId,
                                 juce::Slider::textBoxHighlightColourId, juce::Slider::textBoxOutlineColourId });
        copy->addListener (&page);
        // The page is already listening, so the value is set silently; otherwise filling the copy
        // would count as a change by the user.
        copy->setValue (slider->getValue(), juce::dontSendNotification);
        return copy;
    }

    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        auto copy = std::make_unique<juce::ComboBox> (box->getName());
        copy->addListener (&page);
        copy->setEditableText (box->isTextEditable());
        copy->setJustificationType (box->getJustificationType());
        copy->setTextWhenNothingSelected (box->getTextWhenNothingSelected());
        copy->setTextWhenNoChoicesAvailable (box->getTextWhenNoChoicesAvailable());
        copyColours (c, *copy, { juce::Label::backgroundColourId, juce::Label::textColourId, juce::TextEditor::textColourId,
                                 juce::TextEditor::backgroundColourId, juce::TextEditor::highlightColourId,
                                 juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId,
                                 juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId,
                                 juce::ComboBox::arrowColourId, juce::ComboBox::focusedOutlineColourId });

        for (int i = 0; i < box->getNumItems(); ++i)
        {
            const auto itemText = box->getItemText (i);
            const auto itemId = box->getItemId (i);

            // A combo box uses id 0 for "nothing selected" and does not accept it, or an empty
            // text, for an item. Skipping such entries can shift an item's index in the copy, but
            // its id stays the same.
            if (itemText.isNotEmpty() && itemId != 0)
                copy->addItem (itemText, itemId);
        }

        // These notifications are asynchronous, so comboBoxChanged runs only after BuildControls
        // has given the copy its final name. The text is set after the id, so a text that matches
        // no item is still shown.
        copy->setSelectedId (box->getSelectedId(), juce::sendNotificationAsync);
        copy->setText (box->getText(), juce::sendNotificationAsync);
        return copy;
    }

    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
    {
        auto copy = std::make_unique<juce::TextEditor> (editor->getName(), editor->getPasswordCharacter());
        copy->setText (editor->getText(), false);
        copy->addListener (&page);
        copyColours (c, *copy, { juce::Label::backgroundColourId, juce::Label::textColourId, juce::TextEditor::textColourId,
                                 juce::TextEditor::backgroundColourId, juce::TextEditor::highlightColourId });
        return copy;
    }

    if (auto* group = dynamic_cast<juce::GroupComponent*> (&c))
    {
        auto copy = std::make_unique<juce::GroupComponent> (group->getName(), group->getText());
        copyColours (c, *copy, { juce::GroupComponent::outlineColourId, juce::GroupComponent::textColourId });
        return copy;
    }

    if (auto* label = dynamic_cast<juce::Label*> (&c))
    {
        auto copy = std::make_unique<juce::Label> (label->getName(), label->getText());
        copy->setJustificationType (label->getJustificationType());
        copyColours (c, *copy, { juce::Label::backgroundColourId, juce::Label::textColourId });
        return copy;
    }

    return {};
}
} // namespace pluginprefspage

PluginPrefsPage::PluginPrefsPage (PrefPage& source) : sourcePage (&source)
{
    setName (source.getName());
    setComponentID (source.getName());
    BuildControls();
    setSize (source.getWidth(), source.getHeight());
}

PluginPrefsPage::~PluginPrefsPage()
{
    // The copies go before the page they report to.
    removeAllChildren();
    copies.clear();
}

// Only adds to copies and does not clear them first, so it is meant to run once, from the
// constructor.
void PluginPrefsPage::BuildControls()
{
    if (sourcePage == nullptr)
        return;

    for (auto* child : sourcePage->getChildren())
    {
        auto copy = pluginprefspage::copyOf (*child, *this);

        // A child of a class copyOf does not know is left out of the mirror, leaving its place
        // empty.
        if (copy == nullptr)
            continue;

        addAndMakeVisible (*copy);
        copy->setBounds (child->getBounds());
        copy->setEnabled (child->isEnabled());
        // Replaces the name given at construction, which for a button is its text. A button
        // reading "Reset all" whose source is named "reset" must report "reset", or the source
        // page could not find it.
        copy->setName (child->getName());
        copy->setHelpText (child->getHelpText());
        // Being a child gives no ownership in JUCE; the array owns the copy from here on.
        copies.add (copy.release());
    }
}

void PluginPrefsPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

//==============================================================================
void PluginPrefsPage::buttonClicked (juce::Button* button)
{
    // The UTF-8 pointer belongs to a temporary string that lasts only until the call returns.
    if (sourcePage != nullptr)
        sourcePage->ClickControl (button->getName().toRawUTF8());
}

void PluginPrefsPage::sliderValueChanged (juce::Slider* slider)
{
    if (sourcePage != nullptr)
        sourcePage->SetControlValue (slider->getName().toRawUTF8(), slider->getValue());
}

void PluginPrefsPage::comboBoxChanged (juce::ComboBox* box)
{
    // The id can be sent as it is because the copy's items kept the ids of the source's items.
    if (sourcePage != nullptr)
        sourcePage->SetControlSelectedId (box->getName().toRawUTF8(), box->getSelectedId());
}

void PluginPrefsPage::textEditorTextChanged (juce::TextEditor& editor)
{
    if (sourcePage != nullptr)
        sourcePage->SetControlText (editor.getName().toRawUTF8(), editor.getText().toRawUTF8());
}

void PluginPrefsPage::labelTextChanged (juce::Label* label)
{
    if (sourcePage != nullptr)
        sourcePage->SetControlText (label->getName().toRawUTF8(), label->getText().toRawUTF8());
}
