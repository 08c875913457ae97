#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A table cell holding one widget, which it owns: centred in the cell and, when it stretches,
    as wide as the cell less 4 pixels (at least its minimum width).

    Message thread only, like every component. */
class CellContainer : public juce::Component
{
public:
    CellContainer (std::unique_ptr<juce::Component> content, bool stretch, int minimumWidth);

    juce::Component* GetContent() const noexcept             { return content.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    bool stretch = false;
    int minimumWidth = 0;

    JUCE_DECLARE_NON_COPYABLE (CellContainer)
};
