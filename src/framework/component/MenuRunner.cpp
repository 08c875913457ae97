#include "framework/component/MenuRunner.h"

int ModalMenuRunner::Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea)
{
    // Showing is not const in JUCE; the caller's menu stays as built.
    auto shown = menu;
    return shown.showAt (targetArea);
}
