/*
 * Moves themes and saved values between the resource file, the registered widgets and the module.
 * The widgets and the current module are fetched through the link on each call, and both can be
 * absent, so they are tested before use. Saving and loading handle the widgets first and the
 * module's own bytes second. ReloadState fills the default state that LoadState falls back on, so
 * it has to run before presets are loaded.
 */
#include "framework/host/ModuleState.h"

#include "framework/component/ZTComponent.h"
#include "framework/host/ModuleResources.h"
#include "framework/host/ModuleStateLink.h"
#include "framework/host/ZTModule.h"

namespace
{
// These numbers are what the module receives in HandleEvent, so changing one changes the contract
// with modules already built.
enum ModuleEvent
{
    stateLoadBegins = 23,
    stateLoadEnds = 24,
    moduleRefresh = 44,
    moduleRefreshed = 46,
    themeChanged = 47
};
}

ModuleState::ModuleState (ZTComponent& c, const ModuleResources& r, ModuleStateLink& l)
    : container (c), resources (r), link (l)
{
}

void ModuleState::ApplyComponentProperties()
{
    const auto& controlThemes = resources.GetControlThemes();

    if (! controlThemes.isValid())
        return;

    for (auto& ref : link.GetRegisteredComponents())
    {
        auto* component = ref.get();

        if (component == nullptr)
            continue;

        // Nodes are matched by the widget's name, so widgets that share a name get the same skins.
        const auto node = controlThemes.getChildWithName (component->GetName());

        if (! node.isValid())
            continue;

        for (const auto& theme : resources.GetThemeNames())
            if (const auto skin = node.getProperty (theme).toString(); skin.isNotEmpty())
                component->SetThemeSkin (theme, skin);
    }
}

void ModuleState::SetTheme (const juce::String& name)
{
    if (name.isEmpty())
        return;

    // Stored before the event below, which passes the module a pointer to this member: a
    // juce::String, not plain characters.
    currentTheme = name;
    container.ApplyTheme (name);

    for (auto& ref : link.GetRegisteredComponents())
        if (auto* component = ref.get())
            component->ApplyTheme (name);

    if (auto* module = link.GetModule())
        module->HandleEvent (nullptr, themeChanged, 0.0, 0, 0, 0, &currentTheme);
}

void ModuleState::SaveState (juce::ValueTree& tree)
{
    for (auto& ref : link.GetRegisteredComponents())
        if (auto* component = ref.get(); component != nullptr && component->HasState())
            component->SaveState (tree);

    auto* module = link.GetModule();

    if (module == nullptr)
        return;

    int size = 0;
    const auto* bytes = module->GetStateData (&size);

    // MemoryBlock copies the bytes, so the module's buffer need not outlive this call. With no
    // bytes, the property is left as it was.
    if (bytes != nullptr && size >= 1)
        tree.setProperty (moduleStateProperty, juce::MemoryBlock (bytes, (size_t) size), nullptr);
}

void ModuleState::LoadState (juce::ValueTree& tree)
{
    auto* module = link.GetModule();

    if (module != nullptr)
        module->HandleEvent (nullptr, stateLoadBegins, 0.0, 0, link.IsRestoringLastSession() ? 1 : 0, 0, nullptr);

    // ValueTree's == asks whether both refer to the same node, not whether their contents match.
    // It is true when ReloadState passes defaultState itself, where falling back to the defaults
    // would only repeat the load.
    const bool isDefault = tree == defaultState;

    for (auto& ref : link.GetRegisteredComponents())
    {
        auto* component = ref.get();

        if (component == nullptr || ! component->HasState())
            continue;

        component->LoadState (tree);

        // The fallback works per widget: a preset that mentions two of three controls loads those
        // two and gives the third its default.
        if (! isDefault && ! component->IsInState (tree))
        {
            juce::Logger::writeToLog ("Loading default state for control '" + component->GetName()
                                      + "' missing in preset.");
            component->LoadState (defaultState);
        }
    }

    // The module may have gone while widgets loaded (a widget's change can reach the module).
    module = link.GetModule();

    if (module == nullptr)
        return;

    // A missing or non-binary property gives null here, so the module keeps its current data but
    // is still told that loading has ended.
    if (const auto* block = tree.getProperty (moduleStateProperty).getBinaryData())
        module->SetStateData (block->getData(), (int) block->getSize());

    module->HandleEvent (nullptr, stateLoadEnds, 0.0, 0, 0, 0, nullptr);
}

void ModuleState::ReloadState()
{
    // The save must come first: it captures the values as they stand now, and the load then sends
    // the same values back through the widgets and the module.
    SaveState (defaultState);
    LoadState (defaultState);
    RefreshModuleTexts();
}

void ModuleState::RefreshModuleTexts()
{
    auto* module = link.GetModule();

    if (module == nullptr)
        return;

    for (auto& ref : link.GetRegisteredComponents())
    {
        auto* component = ref.get();

        if (component == nullptr || ! component->hasDefault || component->GetDescriptor() == nullptr)
            continue;

        const auto* text = module->GetControlText (component->GetDescriptor());
        // Null from the module clears the text, so nothing old remains from an earlier refresh.
        component->defaultText = text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
    }
}

void ModuleState::NotifyModuleRefresh (bool on)
{
    if (auto* module = link.GetModule())
    {
        // The flag travels as the event's double value, and the second event follows at once with
        // 0.0 whatever the flag was.
        module->HandleEvent (nullptr, moduleRefresh, on ? 1.0 : 0.0, 0, 0, 0, nullptr);
        module->HandleEvent (nullptr, moduleRefreshed, 0.0, 0, 0, 0, nullptr);
    }

    // The repaints are outside the module check, so the view is redrawn even with no module
    // loaded.
    if (auto* owner = container.GetOwner())
        owner->repaint();

    for (auto& ref : link.GetRegisteredComponents())
        if (auto* component = ref.get(); component != nullptr && component->GetOwner() != nullptr)
            component->GetOwner()->repaint();
}
