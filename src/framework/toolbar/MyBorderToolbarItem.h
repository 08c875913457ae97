#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of every item of the plugin window's toolbar: it ignores the keyboard, works out the
    area its content draws into from the toolbar's style, and hands painting of that area to the
    item (paintButtonArea, with the origin at the area's corner and clipped to it).

    Message thread only, like every component. */
class MyBorderToolbarItem : public juce::ToolbarItemComponent
{
public:
    MyBorderToolbarItem (int itemId, const juce::String& name);
    ~MyBorderToolbarItem() override;

    /** No item reacts to keys: the window's commands own the keyboard. */
    bool keyPressed (const juce::KeyPress&) override         { return false; }

    void resized() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool mouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>&) override {}

    /** The area paintButtonArea draws into, in the item's coordinates. */
    juce::Rectangle<int> GetItemContentArea() const noexcept  { return itemContentArea; }

protected:
    /** The inset of the content area on each side. */
    int contentIndent = 0;
    juce::Rectangle<int> itemContentArea;

    /** Paint the look and feel's toolbar button background under the content first. */
    bool drawButtonBackground = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyBorderToolbarItem)
};
