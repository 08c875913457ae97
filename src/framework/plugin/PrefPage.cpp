/*
 * Lets a caller drive a page's controls by component name instead of by pointer. Each set-by-name
 * method finds the child through FindDirectChild and casts it to the control kind it expects. A
 * missing child or one of another kind makes the call do nothing.
 */
#include "framework/plugin/PrefPage.h"

namespace prefpage
{
juce::String fromModule (const char* text)
{
    // A null pointer becomes an empty string, so callers may pass null for a name or a text.
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}
} // namespace prefpage

juce::Component* PrefPage::FindDirectChild (const juce::String& name) const
{
    for (auto* child : getChildren())
        if (child->getName() == name)
            return child;

    return nullptr;
}

void PrefPage::SetControlText (const char* name, const char* text)
{
    // The child may be null here: both casts then give null and neither branch runs.
    auto* child = FindDirectChild (prefpage::fromModule (name));

    if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
        editor->setText (prefpage::fromModule (text), true);
    else if (auto* label = dynamic_cast<juce::Label*> (child))
        label->setText (prefpage::fromModule (text), juce::sendNotification);
}

void PrefPage::SetControlValue (const char* name, double value)
{
    // The slider limits the value to its own range and interval, so the value it ends up with can
    // differ from the one passed.
    if (auto* slider = dynamic_cast<juce::Slider*> (FindDirectChild (prefpage::fromModule (name))))
        slider->setValue (value, juce::sendNotification);
}

void PrefPage::ClickControl (const char* name)
{
    if (auto* button = dynamic_cast<juce::Button*> (FindDirectChild (prefpage::fromModule (name))))
        button->triggerClick();
}

void PrefPage::SetControlSelectedId (const char* name, int id)
{
    if (auto* box = dynamic_cast<juce::ComboBox*> (FindDirectChild (prefpage::fromModule (name))))
        box->setSelectedId (id, juce::sendNotificationAsync);
}

void PrefPage::StyleLabel (juce::Label& label, juce::Justification justification, bool bold)
{
    label.setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xFF000000));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
