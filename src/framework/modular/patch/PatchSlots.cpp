/*
 * Turns the module's requests for jacks, multi-jacks and canvases into widgets, and hands back
 * their ids. The create calls go through adopt, which names the widget and puts it into the
 * container; later calls name a widget by id and have no effect when the id belongs to another
 * type.
 */
#include "framework/modular/patch/PatchSlots.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/modular/patch/ZTCanvas.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

PatchSlots::PatchSlots (ZTCore& instanceCore, ModuleHostLink& hostLink) : core (instanceCore), link (hostLink) {}

void PatchSlots::Install (ZTCore& core, InstanceModuleHost& host)
{
    // Both handlers are registered before the move, since slots.get() would be null after it.
    auto slots = std::make_unique<PatchSlots> (core, host);
    host.GetModuleHost().SetJackSlotHandler (slots.get());
    host.GetModuleHost().SetCanvasSlotHandler (slots.get());
    host.AdoptPart (std::move (slots));
}

int PatchSlots::adopt (std::unique_ptr<ZTComponent> widget, ZTControlDescriptor* descriptor)
{
    auto* container = core.GetContainer();

    // Without a container the unique_ptr deletes the widget and the module gets id 0, which find
    // and useCanvas treat as no widget.
    if (container == nullptr)
        return 0;

    widget->SetDescriptor (descriptor);

    if (descriptor != nullptr)
    {
        widget->SetName (descriptor->GetName());
        widget->SetDisplayName (descriptor->GetDisplayName());
    }

    // From here on the unique_ptr no longer deletes the widget.
    auto* made = widget.release();
    container->AdoptComponent (made);
    made->GetOwner()->setVisible (true);
    // Adding a child does not change its visibility, hence the separate setVisible; index -1 puts
    // it in front of its siblings.
    container->addChildComponent (made->GetOwner(), -1);
    return made->GetId();
}

juce::WeakReference<ZTComponent> PatchSlots::find (int id)
{
    auto* container = core.GetContainer();
    return container != nullptr && id > 0 ? container->FindComponent (id) : juce::WeakReference<ZTComponent>();
}

int PatchSlots::CreateJack (ZTControlDescriptor* descriptor, int kind)
{
    return adopt (std::make_unique<ZTJack> (&core, (JackKind) kind), descriptor);
}

int PatchSlots::CreateMultiJack (ZTControlDescriptor* descriptor, int kind)
{
    return adopt (std::make_unique<ZTMultiJack> (&core, (JackKind) kind), descriptor);
}

void PatchSlots::AddJackToMultiJack (int jackId, int multiJackId)
{
    auto jack = find (jackId);
    auto group = find (multiJackId);

    // Ids of other widgets are ignored rather than trusted.
    if (auto* g = dynamic_cast<ZTMultiJack*> (group.get()))
        if (auto* j = dynamic_cast<ZTJack*> (jack.get()))
            g->AddJack (j);
}

int PatchSlots::CreateCanvas (ZTControlDescriptor* descriptor, int width, int height)
{
    return adopt (std::make_unique<ZTCanvas> (&core, width, height), descriptor);
}

template <typename Use>
void PatchSlots::useCanvas (int id, Use&& use)
{
    if (id <= 0)
        return;

    using Fn = std::remove_reference_t<Use>;
    // The callback captures nothing, so the caller's callable travels as the context pointer and
    // is cast back to its own type Fn.
    link.UseComponent (id, [] (ZTComponent* component, void* context)
    {
        if (auto* canvas = dynamic_cast<ZTCanvas*> (component))
            (*static_cast<Fn*> (context)) (*canvas);
    }, &use);
}

void PatchSlots::SetCanvasHighResolution (int id, bool on)
{
    useCanvas (id, [on] (ZTCanvas& canvas) { canvas.SetHighResolution (on); });
}

void PatchSlots::RepaintCanvas (int id)
{
    // The area comes from the atomic creation size, because the component's own bounds may not be
    // read off the message thread.
    useCanvas (id, [] (ZTCanvas& canvas)
               { canvas.RepaintThreadSafe ({ 0, 0, canvas.GetCanvasWidth(), canvas.GetCanvasHeight() }, false); });
}

void PatchSlots::RepaintCanvasArea (int id, int x, int y, int width, int height)
{
    useCanvas (id, [=] (ZTCanvas& canvas) { canvas.RepaintThreadSafe ({ x, y, width, height }, false); });
}
