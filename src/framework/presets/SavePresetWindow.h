#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCore;

/** The "Save Preset" dialog's content. For now only the preset type row ("Type:" with "Effect"
    and "Instrument"), which a product without preset types hides; the naming fields come with
    the dialog itself. Message thread only. */
class SavePresetWindow : public juce::Component
{
public:
    explicit SavePresetWindow (ZTCore* core);

    void HidePresetTypeControls();

    /** Asked to open: counted until the dialog exists. */
    void Show()                                                  { ++showCount; }
    int GetShowCount() const noexcept                            { return showCount; }

    juce::Label typeLabel { "Type Label", "Type:" };
    juce::ToggleButton effectButton { "Effect" }, instrumentButton { "Instrument" };

private:
    ZTCore* core = nullptr;
    int showCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};
