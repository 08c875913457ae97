#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The cable colour palette: a built-in picture of colour fields with a "Random" button.

    A click on an opaque pixel picks its colour; the button picks random colours instead; a click
    on a (half-)transparent pixel or anywhere outside keeps the choice. Opened with ShowAt, the
    picker closes on the next click wherever it lands, and every close is reported as a change
    message, after which owners read GetColour and IsRandom. Placed in a popup menu instead, it
    stays in its menu item, which closes with the menu.

    Message thread only: while open it hears the whole application's clicks as a desktop mouse
    listener, and it stops on closing and in its destructor. */
class ColorPicker : public juce::ImageComponent,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener
{
public:
    ColorPicker();
    ~ColorPicker() override;

    /** Opens the picker in the plugin window, its top-left corner at `point` of `target`. */
    void ShowAt (juce::Component& target, juce::Point<int> point);

    /** Open: placed in a host and hearing every click. */
    bool IsOpen() const                                  { return getParentComponent() != nullptr; }

    /** Hides the Random strip and the bottom colour row; position and width stay. */
    void UseCompactSize();

    juce::Colour GetColour() const noexcept              { return colour; }
    bool IsRandom() const noexcept                       { return isRandom; }

    /** What the picker shows as chosen before it opens. */
    void SetChoice (juce::Colour newColour, bool random) noexcept { colour = newColour; isRandom = random; }

    juce::DrawableButton& GetRandomButton() noexcept     { return randomButton; }

    static constexpr juce::uint32 defaultColour = 0xFFFFA500;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

private:
    void close();

    juce::Colour colour { defaultColour };
    bool isRandom = false;
    bool shownAsPopup = false;
    juce::DrawableButton randomButton { "Random", juce::DrawableButton::ImageStretched };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};
