// The host slots of the module services: popup menus from text lists, the plugin properties,
// component containers and layouts. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTComponentContainer.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/host/PluginProperties.h"
#include "framework/host/StringListMenu.h"
#include "framework/host/ZTLayout.h"

#include <cstring>

namespace
{
// Turns a module's text into a JUCE string. The plain const char* constructor of juce::String
// expects ASCII, so the bytes are decoded as UTF-8; null gives an empty string.
juce::String serviceTextFrom (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

bool serviceIsMessageThread()
{
    // Asks without creating, because creating the message manager here could tie it to the wrong
    // thread. When there is none yet the answer is false.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

int ModuleHost::ShowPopupMenu (const char* const* texts, int count, int tickedIndex, int componentId)
{
    // A list that holds nothing offers nothing to choose.
    if (! serviceIsMessageThread() || texts == nullptr || count <= 0)
        return -1;

    juce::StringArray list;

    // A null entry is added as an empty string and not skipped, so positions stay in step with the
    // module's array: for "A", null, "C" the last item keeps index 2, which tickedIndex relies on.
    for (int i = 0; i < count; ++i)
        list.add (serviceTextFrom (texts[i]));

    auto anchor = find (componentId);
    auto* gui = link.GetGuiManager();
    // The modal runner stands in when there is no GUI manager. It must be declared outside the
    // conditional, as the reference may refer to it until the menu call returns.
    ModalMenuRunner modal;
    MenuRunner& runner = gui != nullptr ? gui->GetMenuRunner() : modal;
    return StringListMenu::ShowPopupMenuFromStrings (list, tickedIndex, anchor.get(), gui, runner);
}

bool ModuleHost::HasPluginProperty (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr && properties->HasPluginProperty (serviceTextFrom (name));
}

bool ModuleHost::RemovePluginProperty (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr && properties->RemovePluginProperty (serviceTextFrom (name));
}

// Without plugin properties the result is a void var, the value juce::var has when
// default-constructed.
juce::var ModuleHost::GetPluginProperty (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr ? properties->GetPluginProperty (serviceTextFrom (name)) : juce::var();
}

int ModuleHost::GetPluginPropertyDataSize (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr ? properties->GetPluginPropertyDataSize (serviceTextFrom (name)) : 0;
}

// No size is passed, so the destination must already have room for the data;
// GetPluginPropertyDataSize gives a module the size to allocate first.
bool ModuleHost::GetPluginPropertyData (const char* name, void* destination)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr && properties->GetPluginPropertyData (serviceTextFrom (name), destination);
}

void ModuleHost::SetPluginPropertyData (const char* name, const void* data, int size)
{
    if (auto* properties = link.GetPluginProperties())
        properties->SetPluginPropertyData (serviceTextFrom (name), data, size);
}

void ModuleHost::SetPluginProperty (const char* name, const juce::var& value)
{
    // The module's value was built by its own copy of the value type: store one of ours.
    if (auto* properties = link.GetPluginProperties())
        properties->SetPluginProperty (serviceTextFrom (name), PluginProperties::RebuildModuleValue (value));
}

//==============================================================================
ZTComponentContainer* ModuleHost::findComponentContainer (int id)
{
    auto component = find (id);
    // A cast from null gives null, so callers need one test for both an unknown id and a component
    // of another type.
    return dynamic_cast<ZTComponentContainer*> (component.get());
}

int ModuleHost::ComponentContainerCreate (ZTControlDescriptor* descriptor)
{
    auto* gui = link.GetGuiManager();

    // The GUI manager supplies the core the new container is built with, so nothing can be made
    // without it; 0 is returned before anything is allocated.
    if (descriptor == nullptr || gui == nullptr)
        return 0;

    return adoptWidget (std::make_unique<ZTComponentContainer> (&gui->GetCore()), descriptor);
}

void ModuleHost::ComponentContainerAddGroup (int id, const char* name)
{
    if (auto* container = findComponentContainer (id))
        container->AddGroup (serviceTextFrom (name));
}

void ModuleHost::ComponentContainerRemoveGroup (int id, const char* name)
{
    if (auto* container = findComponentContainer (id))
        container->RemoveGroup (serviceTextFrom (name));
}

void ModuleHost::ComponentContainerShowGroup (int id, const char* name)
{
    // The lambda holds a reference to this local, so useComponent must be done with it before the
    // slot returns.
    const auto group = serviceTextFrom (name);

    useComponent (id, [&group] (ZTComponent& component)
    {
        if (auto* container = dynamic_cast<ZTComponentContainer*> (&component))
            container->ShowGroup (group);
    });
}

void ModuleHost::ComponentContainerAddToGroup (int id, int childId, const char* groupName)
{
    auto* container = findComponentContainer (id);
    // The child is looked up only once the container is found. A non-null child therefore proves
    // the container non-null too, and the single test below covers both.
    auto child = container != nullptr ? find (childId) : juce::WeakReference<ZTComponent>();

    if (child != nullptr)
        container->AddToGroup (child.get(), serviceTextFrom (groupName));
}

void ModuleHost::ComponentContainerRemoveFromGroup (int id, int childId, const char* groupName)
{
    auto* container = findComponentContainer (id);
    auto child = container != nullptr ? find (childId) : juce::WeakReference<ZTComponent>();

    if (child != nullptr)
        container->RemoveFromGroup (child.get(), serviceTextFrom (groupName));
}

bool ModuleHost::ComponentContainerAddChild (int id, int childId)
{
    auto* container = findComponentContainer (id);
    auto child = container != nullptr ? find (childId) : juce::WeakReference<ZTComponent>();
    // The order of the operands matters: the container is only dereferenced after the child test,
    // which also rules out a null container.
    return child != nullptr && container->AddChild (child.get());
}

bool ModuleHost::ComponentContainerAddChild2 (int id, int childId)
{
    return ComponentContainerAddChild (id, childId);
}

void ModuleHost::ComponentContainerShowAll (int id)
{
    if (auto* container = findComponentContainer (id))
        container->ShowAll();
}

//==============================================================================
void ModuleHost::LayoutCreate (const char* name, int width, int height)
{
    // A layout is kept by the module container, so none is built while there is no container to
    // take it.
    if (link.GetGuiManager() == nullptr || link.GetContainer() == nullptr)
        return;

    auto layout = std::make_unique<ZTLayout> (*this);
    layout->SetName (serviceTextFrom (name));
    layout->SetContentSize (width, height);
    // Name and size are set before this line because the move gives the layout away and leaves the
    // local pointer null.
    link.AddLayout (std::move (layout));
}

void ModuleHost::LayoutRemove (const char* name)
{
    // A null name has become an empty text by now, so null and empty names both remove nothing.
    if (const auto text = serviceTextFrom (name); text.isNotEmpty())
        link.RemoveLayout (text);
}

bool ModuleHost::LayoutAddComponent (const char* layoutName, int componentId, int x, int y)
{
    auto* layout = link.FindLayout (serviceTextFrom (layoutName));

    if (layout == nullptr)
        return false;

    if (auto component = find (componentId))
        layout->AddComponent (component.get(), x, y);

    // The result tells whether the layout exists, not whether the component was added: an unknown
    // component id still gives true.
    return true;
}

void ModuleHost::LayoutSelect (const char* name)
{
    if (name == nullptr || *name == 0)
        return;

    // The search for the terminator stops at the buffer size, so a longer name is not read to its
    // end. A result equal to that size means no room for the terminator: a buffer of 64 would take
    // 63 bytes of text.
    const auto length = strnlen (name, sizeof (currentLayoutName));

    // Names compare byte for byte here; only the layout look-up ignores case.
    if (length >= sizeof (currentLayoutName) || std::strcmp (name, currentLayoutName) == 0)
        return;

    // The extra byte copies the terminator. Storing the name before the broadcast means that
    // selecting the same name again during the update returns early at the comparison above.
    std::memcpy (currentLayoutName, name, length + 1);

    // Since "Main" and "main" differ in the comparison but find the same layout, switching between
    // them updates the controls again.
    if (auto* layout = link.FindLayout (serviceTextFrom (name)))
        layout->BroadcastUpdateControls();
}
