#include "framework/toolbar/ZTToolbar.h"

// The tempo, transparency and cable colour items. Until their own item classes exist they are
// plain buttons that hold no value, so a click has nothing to apply and a refresh nothing to
// show. The cable items follow the product's cables: without a cable layer they are skipped.

void ZTToolbar::TempoItemClicked (juce::ToolbarItemComponent&) {}
void ZTToolbar::TransparencyItemClicked (juce::ToolbarItemComponent&) {}
void ZTToolbar::CableColourItemClicked (juce::ToolbarItemComponent&) {}
void ZTToolbar::RefreshTempoItem() {}
void ZTToolbar::RefreshTransparencyItem() {}
void ZTToolbar::RefreshCableColourItem() {}
