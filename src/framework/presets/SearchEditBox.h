#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The browser's search field: a text editor under a grey "Search..." hint that shows only while
    the field is empty, and a clear button that shows only while it is not. Message thread only. */
class SearchEditBox : public juce::Component,
                      private juce::TextEditor::Listener,
                      private juce::Button::Listener
{
public:
    SearchEditBox();
    ~SearchEditBox() override;

    /** Adds a listener to the editor; a listener already there is not added twice. */
    void AddTextListener (juce::TextEditor::Listener* listener);

    juce::TextEditor& GetEditor() noexcept                       { return editor; }
    juce::String GetText() const                                 { return editor.getText(); }
    juce::Label& GetHint() noexcept                              { return hint; }
    juce::ImageButton& GetClearButton() noexcept                 { return clearButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void showTextState();

    juce::TextEditor editor { "Search Box" };
    juce::Label hint { "Search Label" };
    juce::ImageButton clearButton { "Stop Search" };
    juce::Array<juce::TextEditor::Listener*> textListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditBox)
};
