#pragma once

#include "framework/toolbar/MyBorderToolbarItem.h"
#include "ui/StateImageSet.h"

class ZTCore;

/** The preset name field of the toolbar (item 6). A click is broadcast so the toolbar opens the
    preset list under it; the click that lands on the field while the list is open only closes
    the list. The toolbar writes the name and the alternate look (unsaved changes) and repaints.

    Message thread only. */
class ToolbarPresetDisplay : public MyBorderToolbarItem,
                             public juce::Button::Listener,
                             public juce::ChangeBroadcaster
{
public:
    explicit ToolbarPresetDisplay (ZTCore* core);
    ~ToolbarPresetDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarThickness, bool isVertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown) override;
    juce::String getTooltip() override                        { return presetName; }
    void buttonClicked (juce::Button* button) override;

    /** What the field shows for a name: the name, or "<Select Preset>" for none. */
    static juce::String GetShownText (const juce::String& name);

    /** Where the name is drawn, in the content area. */
    static juce::Rectangle<float> GetTextArea()               { return { 20.0f, 9.0f, 204.0f, 20.0f }; }

    juce::String presetName;
    bool useAlternateLook = false;
    StateImageSet plainImages, alternateImages;

private:
    ZTCore* core;
    bool dropListWasShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarPresetDisplay)
};
