// The host slots of the switch. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/widgets/ZTSwitch.h"

int ModuleHost::SwitchCreate (ZTControlDescriptor* descriptor, int defaultPosition)
{
    auto widget = std::make_unique<ZTSwitch> (widgetCore());
    auto* created = widget.get();
    const int id = adoptWidget (std::move (widget), descriptor);

    if (id == 0)
        return 0;

    // Until a skin gives the positions, the range is wide enough for any default.
    created->setRange (0.0, 1000000.0, 1.0);
    created->setValue ((double) defaultPosition, juce::dontSendNotification);
    created->SetDefaultPosition (defaultPosition);
    return id;
}

int ModuleHost::SwitchGetNumPositions (int id)
{
    auto* widget = findWidget<ZTSwitch> (id);
    return widget != nullptr ? widget->GetNumPositions() : 0;
}

void ModuleHost::SwitchSetDragSensitivity (int id, double factor)
{
    if (auto* widget = findWidget<ZTSwitch> (id))
        widget->SetDragSensitivity (factor);
}

void ModuleHost::SwitchSetDefault (int id, int position)
{
    if (auto* widget = findWidget<ZTSwitch> (id))
        widget->SetDefaultPosition (position);
}
