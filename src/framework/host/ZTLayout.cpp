/*
 * Keeps a list of components with positions and, when applied, hides the registered components
 * that sit outside containers, then places and shows its own. A resize request travels as an
 * action message to the object itself, so the work runs later from the message loop, not inside
 * the caller. That pass applies the layout, then carries the size change outwards from the
 * container to the GUI and the active editor.
 */
#include "framework/host/ZTLayout.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTComponentContainer.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"

ZTLayout::ZTLayout (ModuleHost& h)
    : host (h)
{
    addActionListener (this);
}

ZTLayout::~ZTLayout()
{
    removeActionListener (this);
}

void ZTLayout::AddComponent (ZTComponent* component, int x, int y)
{
    if (component == nullptr || ContainsComponent (component)
        || ZTComponentContainer::IsInsideComponentContainer (*component))
        return;

    entries.add ({ component, component, x, y });
}

// True means the id was found; AddComponent may still ignore the component as a duplicate or as
// one inside a container.
bool ZTLayout::AddComponentById (int id, int x, int y)
{
    auto* component = host.GetLink().FindComponent (id);

    if (component == nullptr)
        return false;

    AddComponent (component, x, y);
    return true;
}

bool ZTLayout::ContainsComponent (const ZTComponent* component) const
{
    // An entry whose component has become null does not count, so a new component at the same
    // address can still be added.
    for (const auto& entry : entries)
        if (entry.key == component && entry.component != nullptr)
            return true;

    return false;
}

void ZTLayout::RemoveComponent (const ZTComponent* component)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).key == component)
        {
            entries.remove (i);
            return;
        }
}

void ZTLayout::Apply (bool force)
{
    // Unforced calls act only while this layout's name, ignoring case, is the current one.
    if (! force && ! name.equalsIgnoreCase (host.GetCurrentLayoutName()))
        return;

    auto& link = host.GetLink();

    if (link.GetGuiManager() == nullptr || link.GetContainer() == nullptr)
        return;

    for (auto& component : link.GetRegisteredComponents())
        if (component != nullptr && ! ZTComponentContainer::IsInsideComponentContainer (*component))
            component->SetVisible (false);

    // Walking backwards lets entries.remove (i) shift only entries already visited.
    for (int i = entries.size(); --i >= 0;)
    {
        auto* component = entries.getReference (i).component.get();

        if (component == nullptr)
            continue;

        if (ZTComponentContainer::IsInsideComponentContainer (*component))
        {
            entries.remove (i);
            continue;
        }

        component->SetPosition (entries.getReference (i).x, entries.getReference (i).y);
        component->SetVisible (true);
    }
}

void ZTLayout::BroadcastUpdateControls()
{
    sendActionMessage (updateMessage);
}

void ZTLayout::actionListenerCallback (const juce::String& message)
{
    if (message == updateMessage)
        update();
    else if (message == secondPassMessage)
        Apply (false);
}

void ZTLayout::update()
{
    auto& link = host.GetLink();
    auto* gui = link.GetGuiManager();
    auto* container = link.GetContainer() != nullptr ? link.GetContainer()->GetOwner() : nullptr;

    if (gui == nullptr || container == nullptr)
        return;

    Apply (true);
    link.SetContentBounds ({ 0, 0, width, height });
    link.SetInitialSize (width, height, true);

    // Both differences must be taken before the container is resized. With width 800 and a
    // container 600 wide, dw is 200, so an editor 640 wide becomes 840 and keeps its 40 pixels of
    // surround.
    const int dw = width - container->getWidth();
    const int dh = height - container->getHeight();
    container->setBounds (container->getX(), container->getY(), width, height);
    // Reads the size back from the container, which may differ from the one requested.
    link.SetContentBounds ({ 0, 0, container->getWidth(), container->getHeight() });

    gui->setBounds (gui->getX(), gui->getY(), gui->getWidth() + dw, gui->getHeight() + dh);

    if (auto* editor = link.GetActiveEditor())
        editor->setBounds (editor->getX(), editor->getY(), editor->getWidth() + dw, editor->getHeight() + dh);

    gui->resized();

    // Such a plugin's host sizes its window late: the layout is laid out once more afterwards.
    if (host.GetModuleFile().endsWithIgnoreCase ("aaxplugin"))
        sendActionMessage (secondPassMessage);
}
