#pragma once

#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTComponent.h"
#include "ui/StateImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AutoParameter;
class CableLayer;
class ContainerLayout;
class ContainerModule;
class LoadingPlaceholder;
class ProcessorLink;
class ZTInternet;

/** The component in which a loaded module's user interface lives; the GUI manager of a plugin
    instance owns exactly one. It keeps the registry of every widget the module creates, sorted by
    id, sizes the module's content area, paints the module's background (or a tile while there is
    none), keeps the module's layouts and the pool of host parameters, and shows a placeholder and
    a download progress bar while the plugin's own product is being installed. What it keeps of a
    loaded module (resources, look-up tables, themes, state, plugin properties) lives in the
    ContainerModule the instance's host factory makes with it; the container forwards to it.

    Threads: the registry is guarded by the registry lock. FindComponent may run on any thread; it
    holds the lock for the search and the taking of the weak reference only, so a widget it found
    may go as soon as it returns. A caller off the message thread that uses the widget holds the
    registry lock (GetRegistryLock) for as long as it does: every deletion of a registered widget
    (DeleteComponent, DeleteAdoptedComponents) unregisters it under that lock before it starts to
    go. Register and Unregister run on the message thread and change the registry under the lock;
    readers on the message thread need no lock. Everything else (painting, messages, timers,
    layouts, the pool, the adopted widgets) is message thread only. */
class ZTContainer : public juce::Component,
                    public ZTComponent,
                    public ModuleContainerLink,
                    public juce::FileDragAndDropTarget,
                    public juce::ActionBroadcaster,
                    public juce::ActionListener,
                    public juce::MultiTimer
{
public:
    explicit ZTContainer (ZTCore* core);

    /** Detaches the widgets before anything else goes, so nothing unregisters through a
        container being destroyed. */
    ~ZTContainer() override;

    //==============================================================================
    void RegisterComponent (ZTComponent* component);

    /** Registers a widget the module created through its host; the container deletes it when
        the module goes (DeleteAdoptedComponents) or with itself, unless it went before. */
    void AdoptComponent (ZTComponent* component);

    /** Unregisters the widget, then deletes it. */
    void DeleteComponent (ZTComponent* component);

    /** Held by a thread other than the message thread while it uses a widget it found; no
        registered widget is deleted meanwhile. */
    const juce::CriticalSection& GetRegistryLock() const noexcept { return registryLock; }

    /** Deletes every adopted widget still alive: their descriptors belong to a module that is
        going. */
    void DeleteAdoptedComponents();
    void UnregisterComponent (ZTComponent* component) override;

    /** Any thread. Raises the process-wide id counter above `id` as a side effect (within
        ZTComponent::maxCountedId). */
    juce::WeakReference<ZTComponent> FindComponent (int componentId);
    ZTComponent* FindComponentByName (const juce::String& wantedName) override;
    juce::WeakReference<ZTComponent> GetComponentAt (int index);
    int GetNumComponents() const;

    /** The ids of the registry in its order (for checks and logs). */
    juce::Array<int> GetRegisteredIds() const;
    juce::Array<juce::WeakReference<ZTComponent>> GetRegisteredComponents() const;

    void RepaintAll();

    /** Gives every registered knob that JUCE slider style. */
    void SetKnobStyle (int style);

    /** The preferences' knob style for every knob, then a repaint of everything. */
    void ApplyPreferences();

    //==============================================================================
    /** The look-up of skin items. The loaded module's tables answer unless another look-up is
        set; without either every name finds the null id. */
    using ResourceLookup = std::function<juce::Uuid (const juce::String& itemName, const juce::String& typeName)>;
    void SetResourceLookup (ResourceLookup lookup)               { resourceLookup = std::move (lookup); }
    juce::Uuid LookupResource (const juce::String& itemName, const juce::String& typeName) override;

    //==============================================================================
    // The module's resource file, themes and state; each does nothing (false, empty) without a
    // ContainerModule.

    /** Reads the module's resource file. The placeholder goes once the module runs
        (SetModuleLoaded), not here: its library may still fail to load. */
    bool LoadModuleFromFile (const juce::String& path);
    bool ReadModuleInfo (const juce::ValueTree& tree);
    void ApplyComponentProperties();
    void ReloadState();
    void RefreshModuleTexts();
    void NotifyModuleRefresh (bool on);

    /** Deletes the module's widgets and layouts, and gives back its resources, the background
        and the container's skin. */
    void UnloadModule();

    void SetTheme (const juce::String& name);
    juce::String GetCurrentTheme() const;
    int GetThemeCount() const;
    /** Empty for an index outside 0..count-1. */
    juce::String GetThemeName (int index) const;
    int GetModuleApiLevel() const;

    bool HasState() override                                     { return module != nullptr; }
    void SaveState (juce::ValueTree& tree) override;
    void LoadState (const juce::ValueTree& tree) override;

    ContainerModule* GetContainerModule() const noexcept         { return module.get(); }

    //==============================================================================
    /** Sizes the content area, shrunk to fit the display's user area unless relayout, and sends
        "Plugin_Initial_Resize" (or "changing_layout" with relayout). */
    void SetInitialSize (int width, int height, bool relayout);

    /** The user area SetInitialSize fits into; the main display's by default. */
    using UserAreaSource = std::function<juce::Rectangle<int>()>;
    void SetUserAreaSource (UserAreaSource source)               { userArea = std::move (source); }

    void SetSizeSettable (bool settable) noexcept                { sizeSettable = settable; }
    juce::Rectangle<int> GetContentBounds() const noexcept       { return contentBounds; }
    void SetContentBounds (juce::Rectangle<int> bounds) noexcept { contentBounds = bounds; }
    juce::Rectangle<int> GetMinimumSize() const noexcept         { return minimumSize; }
    juce::Rectangle<int> GetMaximumSize() const noexcept         { return maximumSize; }

    //==============================================================================
    void AddLayout (ContainerLayout* layout);
    ContainerLayout* FindLayout (const juce::String& layoutName) const;
    void RemoveLayout (const juce::String& layoutName);
    void SelectLayout (const juce::String& layoutName);
    int GetNumLayouts() const noexcept                           { return (int) layouts.size(); }

    //==============================================================================
    /** Publishes 512 anonymous host parameters, once per instance. */
    void CreateAutoParameterPool (ProcessorLink* processor);

    /** Publishes or binds the registered widgets' parameters in the order of their indexes. */
    void BindAutoParameters (ProcessorLink* processor);

    const juce::Array<AutoParameter*>& GetAutoParameterPool() const noexcept { return pool; }
    static constexpr int poolSize = 512;

    //==============================================================================
    CableLayer* GetCableLayer() const noexcept                   { return cableLayer.get(); }
    LoadingPlaceholder* GetPlaceholder() const noexcept          { return placeholder.get(); }

    /** The module's resources have loaded: the placeholder goes. */
    void RemovePlaceholder();

    /** Whether a module is loaded, as the store events see it. A loaded module takes the
        placeholder's place, and while one is, timer 1001 checks every few seconds whether
        another instance changed the plugin properties. */
    void SetModuleLoaded (bool loaded);
    bool IsModuleLoaded() const noexcept                         { return moduleLoaded; }

    juce::ProgressBar* GetProgressBar() const noexcept           { return progressBar.get(); }
    double GetDownloadProgress() const noexcept                  { return downloadProgress; }

    const juce::Image& GetTileImage() const noexcept             { return tile; }
    StateImageSet& GetBackground() noexcept                      { return background; }

    static constexpr int progressTimerId = 1000;
    static constexpr int propertiesTimerId = 1001;
    static constexpr int propertiesCheckIntervalMs = 3000;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;

    void ApplySkin (ZTSkin& skin) override;
    juce::String GetTypeName() override                          { return "module"; }

    /** Resource names in the container are the ids themselves, written in hexadecimal. */
    juce::Uuid FindResourceId (const juce::String& resourceName) override { return juce::Uuid (resourceName); }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;

private:
    int insertionIndex (int componentId) const;
    void placeProgressBar();
    juce::String currentDownloadId() const;

    mutable juce::CriticalSection registryLock;
    std::vector<ZTComponent*> registry;             // guarded by registryLock
    juce::Array<juce::WeakReference<ZTComponent>> adopted;

    std::vector<std::unique_ptr<ContainerLayout>> layouts;
    StateImageSet background;
    juce::Rectangle<int> minimumSize { 0, 0, 200, 200 }, maximumSize { 0, 0, 3000, 3000 };
    juce::Rectangle<int> contentBounds { 0, 0, 800, 500 };
    juce::Image tile;
    double downloadProgress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    bool sizeSettable = true, moduleLoaded = false;
    std::unique_ptr<CableLayer> cableLayer;
    std::unique_ptr<LoadingPlaceholder> placeholder;
    juce::Array<AutoParameter*> pool;
    ResourceLookup resourceLookup;
    UserAreaSource userArea;
    ZTInternet* storeClient = nullptr;
    std::unique_ptr<ContainerModule> module;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTContainer)
};
