#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product manager's one-line search field: a juce::TextEditor that is its own look and feel,
    drawn on a dark rounded field, with an icon button at its right end: a magnifier while the
    field is empty (the button disabled), a clear icon while it holds text. Clicking the clear icon
    empties the field with one change notification.

    The owner reads the text and listens through juce::TextEditor. Text set without notification
    leaves the icon as it was. Message thread only.
*/
class CustomSearchControl : public juce::TextEditor,
                            public juce::LookAndFeel_V4,
                            private juce::TextEditor::Listener,
                            private juce::Button::Listener
{
public:
    CustomSearchControl();
    ~CustomSearchControl() override;

    void resized() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    /** A QuietCaret, as the program's other editors have. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    /** The icon button ("Clear Search"). */
    juce::DrawableButton& getClearButton() noexcept     { return *mClearButton; }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    void showMagnifier();

    const int mIconSize = 16;
    std::unique_ptr<juce::Drawable> mBackground, mClearNormal, mClearOver, mClearDown, mSearchIcon;
    std::unique_ptr<juce::DrawableButton> mClearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSearchControl)
};
