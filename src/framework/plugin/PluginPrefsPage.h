#pragma once

#include "framework/plugin/PrefPage.h"

/** The mirror of a module's page: a copy of each of the source page's direct children with its
    state and look, whose user changes are forwarded by name to the source page, so the module's
    own listeners react as if its control had been used. Copies are not brought up to date from
    the source afterwards; the source stays with the module. The panel drops the mirror when the
    module takes its page back; should the module delete the page without that, the mirror's
    controls reach nothing. Message thread only. */
class PluginPrefsPage : public PrefPage,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Label::Listener,
                        public juce::TextEditor::Listener
{
public:
    explicit PluginPrefsPage (PrefPage& source);
    ~PluginPrefsPage() override;

    void BuildControls();

    void paint (juce::Graphics&) override;
    void resized() override {}

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void textEditorTextChanged (juce::TextEditor&) override;

    const juce::OwnedArray<juce::Component>& GetCopies() const noexcept { return copies; }

    /** Whether this is the mirror of that page. */
    bool Mirrors (const PrefPage* page) const noexcept      { return page != nullptr && sourcePage.getComponent() == page; }

private:
    juce::OwnedArray<juce::Component> copies;
    juce::Component::SafePointer<PrefPage> sourcePage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPrefsPage)
};
