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
juce::String textFrom (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

int ModuleHost::ShowPopupMenu (const char* const* texts, int count, int tickedIndex, int componentId)
{
    // A list that holds nothing offers nothing to choose.
    if (! isMessageThread() || texts == nullptr || count <= 0)
        return -1;

    juce::StringArray list;

    for (int i = 0; i < count; ++i)
        list.add (textFrom (texts[i]));

    auto anchor = find (componentId);
    auto* gui = link.GetGuiManager();
    ModalMenuRunner modal;
    MenuRunner& runner = gui != nullptr ? gui->GetMenuRunner() : modal;
    return StringListMenu::ShowPopupMenuFromStrings (list, tickedIndex, anchor.get(), gui, runner);
}

bool ModuleHost::HasPluginProperty (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr && properties->HasPluginProperty (textFrom (name));
}

bool ModuleHost::RemovePluginProperty (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr && properties->RemovePluginProperty (textFrom (name));
}

juce::var ModuleHost::GetPluginProperty (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr ? properties->GetPluginProperty (textFrom (name)) : juce::var();
}

int ModuleHost::GetPluginPropertyDataSize (const char* name)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr ? properties->GetPluginPropertyDataSize (textFrom (name)) : 0;
}

bool ModuleHost::GetPluginPropertyData (const char* name, void* destination)
{
    auto* properties = link.GetPluginProperties();
    return properties != nullptr && properties->GetPluginPropertyData (textFrom (name), destination);
}

void ModuleHost::SetPluginPropertyData (const char* name, const void* data, int size)
{
    if (auto* properties = link.GetPluginProperties())
        properties->SetPluginPropertyData (textFrom (name), data, size);
}

void ModuleHost::SetPluginProperty (const char* name, const juce::var& value)
{
    // The module's value was built by its own copy of the value type: store one of ours.
    if (auto* properties = link.GetPluginProperties())
        properties->SetPluginProperty (textFrom (name), PluginProperties::RebuildModuleValue (value));
}

//==============================================================================
ZTComponentContainer* ModuleHost::findComponentContainer (int id)
{
    auto component = find (id);
    return dynamic_cast<ZTComponentContainer*> (component.get());
}

int ModuleHost::ComponentContainerCreate (ZTControlDescriptor* descriptor)
{
    auto* gui = link.GetGuiManager();

    if (descriptor == nullptr || gui == nullptr)
        return 0;

    return adoptWidget (std::make_unique<ZTComponentContainer> (&gui->GetCore()), descriptor);
}

void ModuleHost::ComponentContainerAddGroup (int id, const char* name)
{
    if (auto* container = findComponentContainer (id))
        container->AddGroup (textFrom (name));
}

void ModuleHost::ComponentContainerRemoveGroup (int id, const char* name)
{
    if (auto* container = findComponentContainer (id))
        container->RemoveGroup (textFrom (name));
}

void ModuleHost::ComponentContainerShowGroup (int id, const char* name)
{
    const auto group = textFrom (name);

    useComponent (id, [&group] (ZTComponent& component)
    {
        if (auto* container = dynamic_cast<ZTComponentContainer*> (&component))
            container->ShowGroup (group);
    });
}

void ModuleHost::ComponentContainerAddToGroup (int id, int childId, const char* groupName)
{
    auto* container = findComponentContainer (id);
    auto child = container != nullptr ? find (childId) : juce::WeakReference<ZTComponent>();

    if (child != nullptr)
        container->AddToGroup (child.get(), textFrom (groupName));
}

void ModuleHost::ComponentContainerRemoveFromGroup (int id, int childId, const char* groupName)
{
    auto* container = findComponentContainer (id);
    auto child = container != nullptr ? find (childId) : juce::WeakReference<ZTComponent>();

    if (child != nullptr)
        container->RemoveFromGroup (child.get(), textFrom (groupName));
}

bool ModuleHost::ComponentContainerAddChild (int id, int childId)
{
    auto* container = findComponentContainer (id);
    auto child = container != nullptr ? find (childId) : juce::WeakReference<ZTComponent>();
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
    if (link.GetGuiManager() == nullptr || link.GetContainer() == nullptr)
        return;

    auto layout = std::make_unique<ZTLayout> (*this);
    layout->SetName (textFrom (name));
    layout->SetContentSize (width, height);
    link.AddLayout (std::move (layout));
}

void ModuleHost::LayoutRemove (const char* name)
{
    if (const auto text = textFrom (name); text.isNotEmpty())
        link.RemoveLayout (text);
}

bool ModuleHost::LayoutAddComponent (const char* layoutName, int componentId, int x, int y)
{
    auto* layout = link.FindLayout (textFrom (layoutName));

    if (layout == nullptr)
        return false;

    if (auto component = find (componentId))
        layout->AddComponent (component.get(), x, y);

    return true;
}

void ModuleHost::LayoutSelect (const char* name)
{
    if (name == nullptr || *name == 0)
        return;

    const auto length = strnlen (name, sizeof (currentLayoutName));

    // Names compare byte for byte here; only the layout look-up ignores case.
    if (length >= sizeof (currentLayoutName) || std::strcmp (name, currentLayoutName) == 0)
        return;

    std::memcpy (currentLayoutName, name, length + 1);

    if (auto* layout = link.FindLayout (textFrom (name)))
        layout->BroadcastUpdateControls();
}
