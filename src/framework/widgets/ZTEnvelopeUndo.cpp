/*
 * Holds one envelope segment's time and level from before and after an edit, and writes either
 * pair back on request.
 */
#include "framework/widgets/ZTEnvelopeUndo.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTGuiEnvelope.h"

ZTEnvelopeUndo::ZTEnvelopeUndo (ZTCore* instanceCore, const juce::String& name, double tBefore, double tAfter,
                                double lBefore, double lAfter, int segment, bool link)
    : core (instanceCore), envelopeName (name),
      timeBefore (tBefore), timeAfter (tAfter), levelBefore (lBefore), levelAfter (lAfter),
      segmentIndex (segment), linkNext (link)
{
}

// Looks the envelope up by name on each call instead of keeping a pointer, so a removed widget, or
// another type under that name, yields null.
ZTGuiEnvelope* ZTEnvelopeUndo::FindEnvelope() const
{
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    auto* container = gui != nullptr ? gui->GetContainer() : nullptr;
    return container != nullptr ? dynamic_cast<ZTGuiEnvelope*> (container->FindComponentByName (envelopeName)) : nullptr;
}

bool ZTEnvelopeUndo::ApplyValues (bool undo)
{
    auto* envelope = FindEnvelope();

    // The segment may no longer exist by now; false means nothing was changed.
    if (envelope == nullptr || ! envelope->IsValidSegment (segmentIndex))
        return false;

    envelope->ApplyDraggedValues (segmentIndex, undo ? timeBefore : timeAfter, undo ? levelBefore : levelAfter, linkNext);
    return true;
}
