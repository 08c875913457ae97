/*
 * Provides the surface on which a module's widgets live. Widgets sit in a registry sorted by id,
 * which look-ups on other threads read under `registryLock`; the adopted ones and the layouts
 * belong to the container, and module work is passed on to the object made by the core's host
 * factory. Host parameters come in two steps: the pool may be created early, and
 * BindAutoParameters fills it once the widgets are registered. Store messages and two timers drive
 * the placeholder, the download bar and the properties check. Teardown goes from widgets through
 * layouts to the module.
 */
#include "framework/component/ZTContainer.h"

#include "FrameworkArtwork.h"
#include "framework/component/AutoParameter.h"
#include "framework/component/CableLayer.h"
#include "framework/component/ContainerLayout.h"
#include "framework/component/ContainerModule.h"
#include "framework/component/GuiManager.h"
#include "framework/component/LoadingPlaceholder.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTCore.h"
#include "services/ImageStore.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <limits>

namespace
{
// Falls back to the first listed display when none is marked primary, and to an empty rectangle
// when there is no display at all.
juce::Rectangle<int> mainDisplayUserArea()
{
    auto& displays = juce::Desktop::getInstance().getDisplays();

    if (auto* main = displays.getPrimaryDisplay())
        return main->userArea;

    return displays.displays.isEmpty() ? juce::Rectangle<int> {} : displays.displays.getReference (0).userArea;
}

// The cast is part of the test, not only the type name: SetKnobStyle relies on it for its
// static_cast to juce::Slider.
bool isKnob (ZTComponent& c)
{
    return c.GetTypeName() == "knob" && dynamic_cast<juce::Slider*> (c.GetOwner()) != nullptr;
}
} // namespace

//==============================================================================
ZTContainer::ZTContainer (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this),
      background (this, "background"),
      userArea (mainDisplayUserArea)
{
    tile = olvane::services::ImageStore::FromMemory (FrameworkArtwork::containertile_png, FrameworkArtwork::containertile_pngSize);

    // The store client and the product flags belong to a plugin instance, whose processor holds
    // the preferences; a headless container (tools, tests) starts neither.
    const bool inPluginInstance = ZTPrefs::GetUserCount() > 0;

    if (inPluginInstance)
    {
        storeClient = ZTInternet::getInstance();
        storeClient->addActionListener (this);
        storeClient->GetCatalog().addActionListener (this);
    }

    // Cables need a core, a plugin instance, the product switch and a factory. If one is lacking
    // the layer stays null, which is why resized and mouseMove test for it.
    if (instanceCore != nullptr && inPluginInstance && ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables)
        if (auto* factory = instanceCore->GetSeams().cableLayers)
            cableLayer = factory->CreateCableLayer (*instanceCore);

    if (cableLayer != nullptr)
    {
        addAndMakeVisible (*cableLayer);
        // Widgets added later would otherwise lie over the cables.
        cableLayer->setAlwaysOnTop (true);
    }

    if (instanceCore != nullptr)
        if (auto* factory = instanceCore->GetSeams().hostFactory)
            module = factory->CreateContainerModule (*this);

    if (instanceCore != nullptr && instanceCore->GetSeams().createPlaceholder)
        placeholder = instanceCore->GetSeams().createPlaceholder();

    if (placeholder != nullptr)
    {
        addAndMakeVisible (*placeholder);
        placeholder->StartAnimation();
    }
}

ZTContainer::~ZTContainer()
{
    // The module's widgets go while the container can still take them out of its registry and
    // layouts.
    DeleteAdoptedComponents();

    // Widgets that go after this point must find no container to unregister from.
    if (auto* gui = GetGuiManager(); gui != nullptr && gui->GetContainer() == this)
        gui->SetContainer (nullptr);

    {
        // What is still registered now was not adopted, so it is only let go, not deleted. The
        // listener must come off, or a widget that lives longer would send its mouse events to a
        // destroyed container.
        const juce::ScopedLock sl (registryLock);

        for (auto* c : registry)
            if (auto* widget = c->GetOwner())
                widget->removeMouseListener (this);

        registry.clear();
    }

    // Counts through the ids, so the timers' ids must stay consecutive, with progressTimerId first
    // and propertiesTimerId last.
    for (int timerId = progressTimerId; timerId <= propertiesTimerId; ++timerId)
        stopTimer (timerId);

    if (storeClient != nullptr)
    {
        storeClient->GetCatalog().removeActionListener (this);
        storeClient->removeActionListener (this);
    }

    cableLayer.reset();
    placeholder.reset();
    progressBar.reset();
    layouts.clear();
    module.reset();
}

//==============================================================================
int ZTContainer::insertionIndex (int componentId) const
{
    // After the equal ones: upper bound.
    auto it = std::upper_bound (registry.begin(), registry.end(), componentId,
                                [] (int value, const ZTComponent* c) { return value < c->GetId(); });
    // With the ids 3, 5, 5, 9 a new 5 gets index 3, behind its equals, so FindComponent keeps
    // returning the one registered first. The caller must hold `registryLock`.
    return (int) (it - registry.begin());
}

// Keeps the registry sorted by id, on which the binary searches depend: a widget's id must not
// change while it is registered. Register a widget once; a second entry is not checked for.
void ZTContainer::RegisterComponent (ZTComponent* component)
{
    if (component == nullptr)
        return;

    {
        const juce::ScopedLock sl (registryLock);
        registry.insert (registry.begin() + insertionIndex (component->GetId()), component);
    }

    // With true the events of the widget's nested children arrive here as well, so the mouse
    // callbacks must look at eventComponent.
    if (auto* widget = component->GetOwner())
        widget->addMouseListener (this, true);
}

// From here on the container deletes the widget, in DeleteAdoptedComponents, unless it has gone
// before. Registration is included.
void ZTContainer::AdoptComponent (ZTComponent* component)
{
    if (component == nullptr)
        return;

    RegisterComponent (component);
    adopted.add (component);
}

// The list is moved to a local first, so `adopted` is already empty while the destructors run.
// Entries whose widget was deleted elsewhere read as null and are skipped: of a, b, c with b gone,
// c is deleted and then a.
void ZTContainer::DeleteAdoptedComponents()
{
    // Newest first, so a widget goes before those it was built on.
    auto going = std::move (adopted);

    for (int i = going.size(); --i >= 0;)
    {
        // The GUI manager may already have let go of this container, so the widget could not
        // unregister itself.
        if (auto* widget = going.getReference (i).get())
        {
            UnregisterComponent (widget);
            delete widget;
        }
    }
}

void ZTContainer::DeleteComponent (ZTComponent* component)
{
    if (component == nullptr)
        return;

    // Out of the registry first, under its lock: a slot still using the widget on another
    // thread finishes before the widget starts to go.
    UnregisterComponent (component);
    // An entry in `adopted` needs no removal: its reference reads as null from now on.
    delete component;
}

void ZTContainer::UnregisterComponent (ZTComponent* component)
{
    if (component == nullptr)
        return;

    if (auto* widget = component->GetOwner())
        widget->removeMouseListener (this);

    {
        const juce::ScopedLock sl (registryLock);

        // Searched by address, not by id, because several widgets may share an id.
        if (auto it = std::find (registry.begin(), registry.end(), component); it != registry.end())
            registry.erase (it);
    }

    // Layouts must forget the widget too, or they would keep a pointer to it after its deletion.
    for (auto& layout : layouts)
        layout->RemoveComponent (component);
}

juce::WeakReference<ZTComponent> ZTContainer::FindComponent (int componentId)
{
    // Ids a module names may be restored ones: no later widget may be given one of them.
    ZTComponent::EnsureIdAbove (componentId);

    const juce::ScopedLock sl (registryLock);

    auto it = std::lower_bound (registry.begin(), registry.end(), componentId,
                                [] (const ZTComponent* c, int wanted) { return c->GetId() < wanted; });

    // The search stops at the first id not below the wanted one: among 2, 4, 7 a search for 5
    // stops at 7, which is no match, and a search for 9 runs to the end. Both give an empty
    // reference.
    if (it == registry.end() || (*it)->GetId() != componentId)
        return {};

    return juce::WeakReference<ZTComponent> (*it);
}

// The match is exact, unlike that of layout names, and among equal names the lowest id wins. The
// lock ends with the call, so the plain pointer is good only as long as nothing deletes the
// widget; use it at once.
ZTComponent* ZTContainer::FindComponentByName (const juce::String& wantedName)
{
    const juce::ScopedLock sl (registryLock);

    for (auto* c : registry)
        if (c->GetName() == wantedName)
            return c;

    return nullptr;
}

// The index is a place in id order, so registering or removing another widget can shift it.
// Outside the range the reference is empty.
juce::WeakReference<ZTComponent> ZTContainer::GetComponentAt (int index)
{
    const juce::ScopedLock sl (registryLock);

    if (index < 0 || index >= (int) registry.size())
        return {};

    return juce::WeakReference<ZTComponent> (registry[(size_t) index]);
}

int ZTContainer::GetNumComponents() const
{
    const juce::ScopedLock sl (registryLock);
    return (int) registry.size();
}

juce::Array<int> ZTContainer::GetRegisteredIds() const
{
    const juce::ScopedLock sl (registryLock);
    juce::Array<int> ids;

    for (auto* c : registry)
        ids.add (c->GetId());

    return ids;
}

// Returns a snapshot of weak references, so a caller may run through it while widgets are
// registered or deleted; it has to test each reference for null.
juce::Array<juce::WeakReference<ZTComponent>> ZTContainer::GetRegisteredComponents() const
{
    auto copy = [this]
    {
        juce::Array<juce::WeakReference<ZTComponent>> list;
        list.ensureStorageAllocated ((int) registry.size());

        for (auto* c : registry)
            list.add (c);

        return list;
    };

    // Only the message thread changes the registry, so there it is read without the lock: the
    // copy's allocation then never holds up a look-up on the audio thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return copy();

    const juce::ScopedLock sl (registryLock);
    return copy();
}

void ZTContainer::RepaintAll()
{
    for (auto& ref : GetRegisteredComponents())
        if (auto* c = ref.get(); c != nullptr && c->GetOwner() != nullptr)
            c->RepaintThreadSafe ({}, false);

    RepaintThreadSafe ({}, false);
}

// The number is cast to the slider style without a check, so it must be one of JUCE's enumerators.
void ZTContainer::SetKnobStyle (int style)
{
    for (auto& ref : GetRegisteredComponents())
        if (auto* c = ref.get(); c != nullptr && isKnob (*c))
            static_cast<juce::Slider*> (c->GetOwner())->setSliderStyle ((juce::Slider::SliderStyle) style);
}

void ZTContainer::ApplyPreferences()
{
    if (ZTPrefs::GetUserCount() > 0)
    {
        auto* options = ZTPrefs::GetInterfaceOptions();
        SetKnobStyle (options->knobStyle);

        // The theme is set only when a module is loaded and the name really differs, ignoring
        // case, so a change of another preference does not set the theme again.
        if (moduleLoaded && ! GetCurrentTheme().equalsIgnoreCase (options->activeTheme))
            SetTheme (options->activeTheme);
    }

    RepaintAll();
}

juce::Uuid ZTContainer::LookupResource (const juce::String& itemName, const juce::String& typeName)
{
    // A lookup function that is set replaces the module's lookup altogether: a null id from it is
    // returned as it is, without asking the module.
    if (resourceLookup)
        return resourceLookup (itemName, typeName);

    return module != nullptr ? module->LookupResource (itemName, typeName) : juce::Uuid::null();
}

//==============================================================================
bool ZTContainer::LoadModuleFromFile (const juce::String& path)
{
    // Without a container module the load counts as failed. The other forwarding methods keep the
    // same rule and give false, zero, empty text or do nothing.
    return module != nullptr && module->LoadModuleFromFile (path);
}

bool ZTContainer::ReadModuleInfo (const juce::ValueTree& tree)
{
    return module != nullptr && module->ReadModuleInfo (tree);
}

void ZTContainer::ApplyComponentProperties()
{
    if (module != nullptr)
        module->ApplyComponentProperties();
}

void ZTContainer::ReloadState()
{
    if (module != nullptr)
        module->ReloadState();
}

void ZTContainer::RefreshModuleTexts()
{
    if (module != nullptr)
        module->RefreshModuleTexts();
}

void ZTContainer::NotifyModuleRefresh (bool on)
{
    if (module != nullptr)
        module->NotifyModuleRefresh (on);
}

void ZTContainer::UnloadModule()
{
    // The widgets hold descriptors of a module whose library is about to close, and a reloaded
    // module brings its layouts anew.
    DeleteAdoptedComponents();
    // After the widgets, because UnregisterComponent takes each of them out of the layouts that
    // still exist.
    layouts.clear();

    if (module != nullptr)
        module->ReleaseModuleResources();

    // Once the background is cleared, paint falls back to the tile.
    if (background.HasNormal() || background.HasLowQuality())
        background.Clear();

    GetSkin().ReleaseResources();
    repaint();
}

void ZTContainer::SetTheme (const juce::String& name)
{
    if (module != nullptr)
        module->SetTheme (name);
}

juce::String ZTContainer::GetCurrentTheme() const
{
    return module != nullptr ? module->GetCurrentTheme() : juce::String();
}

int ZTContainer::GetThemeCount() const
{
    return module != nullptr ? module->GetThemeNames().size() : 0;
}

juce::String ZTContainer::GetThemeName (int index) const
{
    return module != nullptr ? module->GetThemeNames()[index] : juce::String();
}

int ZTContainer::GetModuleApiLevel() const
{
    return module != nullptr ? module->GetModuleApiLevel() : 0;
}

void ZTContainer::SaveState (juce::ValueTree& tree)
{
    if (module != nullptr)
        module->SaveState (tree);
}

void ZTContainer::LoadState (const juce::ValueTree& tree)
{
    // A copy shares the tree, so the module still sees whether it is its own default state.
    juce::ValueTree shared (tree);

    if (module != nullptr)
        module->LoadState (shared);
}

void ZTContainer::SetModuleLoaded (bool loaded)
{
    // The flag also decides whether ApplyPreferences may set a theme and whether a download shows
    // the progress bar.
    moduleLoaded = loaded;

    // The placeholder stays until a module really runs: a library that fails to load after its
    // resource file was accepted must not leave an empty container behind.
    if (loaded)
        RemovePlaceholder();

    // The properties check is polled only while a loaded module is there to answer it.
    if (loaded && module != nullptr)
        startTimer (propertiesTimerId, propertiesCheckIntervalMs);
    else
        stopTimer (propertiesTimerId);
}

//==============================================================================
void ZTContainer::SetInitialSize (int width, int height, bool relayout)
{
    // Works in two ways. Without `relayout` the window may be shrunk to fit the screen and
    // listeners are told of the first size; with it the size is taken as given and the open editor
    // is resized to match.
    if (! sizeSettable)
        return;

    juce::Logger::writeToLog ("Setting plugin content size to " + juce::String (width) + " x " + juce::String (height));

    const auto area = userArea ? userArea() : juce::Rectangle<int>();
    // Keeps the requested size even when the window is made smaller below.
    contentBounds = { 0, 0, width, height };

    int newWidth = width, newHeight = height;

    if (! relayout && (width > area.getWidth() || height - 30 > area.getHeight()))
    {
        auto* gui = GetGuiManager();
        // Without a GUI manager the ratio comes from the request itself; jmax keeps a height of 0
        // from dividing by zero.
        const double aspect = gui != nullptr ? gui->GetAspectRatio() : (double) width / juce::jmax (1, height);
        const int h = area.getHeight() - 30;
        const int w = area.getWidth() - 15;
        const int fitted = (int) (w / aspect);

        // Takes the largest size of that ratio within w x h. For 1600 x 1200 on a 1280 x 770 area,
        // h is 740, w is 1265 and `fitted` 948, so height limits and the result is 986 x 740. For
        // 2000 x 500 `fitted` is 316, so width limits and the result is 1265 x 316.
        newHeight = juce::jmin (h, fitted);
        newWidth = h >= fitted ? w : (int) (h * aspect);

        juce::Logger::writeToLog ("ZTContainer::SetInitialSize() Initial show and fx window was bigger than screen -> resizing to "
                                  + juce::String (newWidth) + " x " + juce::String (newHeight));
    }

    setBounds (getX(), getY(), newWidth, newHeight);

    // The limits follow the requested size, not the shrunk one: 1000 x 600 allows 450 x 270 up to
    // 1700 x 1020.
    minimumSize = { 0, 0, (int) (width * 0.45), (int) (height * 0.45) };
    maximumSize = { 0, 0, (int) (width * 1.7), (int) (height * 1.7) };

    if (! relayout)
    {
        sendActionMessage ("Plugin_Initial_Resize");
        return;
    }

    auto* instanceCore = GetCore();
    auto* gui = GetGuiManager();

    if (instanceCore != nullptr && gui != nullptr && instanceCore->GetProcessor() != nullptr)
    {
        // The editor is null while the plugin window is closed; the new bounds and limits then
        // stand and only the message below follows.
        if (auto* editor = instanceCore->GetProcessor()->GetAudioProcessor().getActiveEditor())
        {
            const double s = gui->GetTransformScale();
            contentBounds = { 0, 0, width, height };
            // The content height leaves the toolbar out, so it is added before scaling and grows
            // with the rest.
            const int editorHeight = height + (gui->IsToolbarShowing() ? GuiManager::toolbarHeight : 0);
            editor->setSize (juce::roundToInt (gui->GetDefaultWidth() * s + 1.5e-8),
                             juce::roundToInt (editorHeight * s + 1.5e-8));
        }
    }

    sendActionMessage ("changing_layout");
}

//==============================================================================
void ZTContainer::AddLayout (ContainerLayout* layout)
{
    if (layout == nullptr)
        return;

    // The container takes ownership of the pointer. Holding the same layout twice would delete it
    // twice, so a repeated call changes nothing.
    for (auto& held : layouts)
        if (held.get() == layout)
            return;

    layouts.emplace_back (layout);
}

// Ignores case and takes the first match. Unnamed layouts cannot be found, not even by an empty
// name.
ContainerLayout* ZTContainer::FindLayout (const juce::String& layoutName) const
{
    if (layoutName.isEmpty())
        return nullptr;

    for (auto& layout : layouts)
        if (const auto n = layout->GetName(); n.isNotEmpty() && n.equalsIgnoreCase (layoutName))
            return layout.get();

    return nullptr;
}

void ZTContainer::RemoveLayout (const juce::String& layoutName)
{
    auto* layout = FindLayout (layoutName);

    // Compares pointers, so only the layout found goes, not others of the same name. An unknown
    // name gives null, which matches nothing because AddLayout refuses null.
    layouts.erase (std::remove_if (layouts.begin(), layouts.end(),
                                   [layout] (const auto& held) { return held.get() == layout; }),
                   layouts.end());
}

void ZTContainer::SelectLayout (const juce::String& layoutName)
{
    if (auto* layout = FindLayout (layoutName))
        layout->BroadcastUpdateControls();
}

//==============================================================================
void ZTContainer::CreateAutoParameterPool (ProcessorLink* processor)
{
    // Fills the processor's list with a fixed number of unnamed parameters, so that a later bind
    // only has to dress them and the list keeps its length. A second call returns while the pool
    // is filled. The processor owns the parameters; the pool merely points to them.
    if (processor == nullptr || ! pool.isEmpty())
        return;

    auto& audioProcessor = processor->GetAudioProcessor();

    for (int i = 0; i < poolSize; ++i)
    {
        auto* parameter = new AutoParameter (AutoParameter::IdForPlace (i), {}, {}, nullptr);
        pool.add (parameter);
        audioProcessor.addParameter (parameter);
    }
}

// Gives each widget's host parameter its place in the processor's list. With a pool the existing
// entries take over name, label and control; without one the widgets' own parameters are added.
// Call it after the widgets are registered, since later ones are not seen.
void ZTContainer::BindAutoParameters (ProcessorLink* processor)
{
    if (processor == nullptr)
        return;

    auto& audioProcessor = processor->GetAudioProcessor();

    // Parameters without a pool mean the list is already settled. A repeated bind ends here too,
    // because the pool is emptied at the end.
    if (! audioProcessor.getParameters().isEmpty() && pool.isEmpty())
        return;

    std::vector<ZTComponent*> sorted;

    // Sorted by insertion: equal indices keep the registry's order, and widgets without a host
    // parameter or with a negative index are left out.
    for (auto& ref : GetRegisteredComponents())
        if (auto* c = ref.get(); c != nullptr && c->GetHostParameter() != nullptr && c->parameterIndex >= 0)
            sorted.insert (std::upper_bound (sorted.begin(), sorted.end(), c->parameterIndex,
                                             [] (int index, const ZTComponent* other) { return index < other->parameterIndex; }),
                           c);

    const bool withPool = ! pool.isEmpty();
    // `position` is the next pool place and `previous` the last index handled; -1 makes a first
    // index above 0 count as a gap.
    int position = 0, previous = -1;

    for (auto* c : sorted)
    {
        const int index = c->parameterIndex;

        // Gaps are kept so that a parameter lands on its index. For the indices 0 and 3,
        // `position` is 1 after the first and moves on by 2 to 3; without a pool two unnamed
        // parameters fill places 1 and 2. Equal indices take successive places: 3, 3, 4 end at 3,
        // 4 and 5.
        if (index > previous + 1)
        {
            if (withPool)
                position += index - previous - 1;
            else
                for (int gap = previous + 1; gap < index; ++gap)
                    audioProcessor.addParameter (new AutoParameter (AutoParameter::IdForPlace (gap), {}, {}, nullptr));
        }

        if (! withPool)
        {
            // The processor owns what it is handed; the widget keeps pointing at it.
            auto* own = c->TakeHostParameter();
            c->SetHostParameter (own);
            audioProcessor.addParameter (own);
        }
        else if (position >= poolSize)
        {
            juce::Logger::writeToLog ("ZTContainer::BindAutoParameters: no pool entry for parameter index "
                                      + juce::String (index) + " of " + c->GetName());
        }
        else
        {
            // The widget's own parameter is not handed to the processor here; the pool entry
            // stands in for it and reaches the widget through the shared control.
            auto* own = c->GetHostParameter();
            auto* entry = pool[position];
            entry->SetName (own->GetNameText());
            entry->SetLabel (own->GetLabelText());

            if (auto* control = own->GetControl())
                entry->AttachControl (control);
        }

        ++position;
        previous = index;
    }

    if (withPool)
    {
        // The host may have read the entries while they were still unnamed, so it is told to read
        // them again. Clearing the pool drops pointers only.
        audioProcessor.updateHostDisplay();
        pool.clear();
    }
}

//==============================================================================
void ZTContainer::RemovePlaceholder()
{
    placeholder.reset();
}

void ZTContainer::paint (juce::Graphics& g)
{
    if (! background.HasNormal() && ! background.HasLowQuality())
    {
        g.setTiledImageFill (tile, 0, 0, 1.0f);
        // Only the clip area is filled, as the tile pattern is anchored at 0, 0 and so joins up
        // between partial repaints.
        g.fillRect (g.getClipBounds());
        return;
    }

    const juce::Rectangle<int> area (0, 0, getWidth(), getHeight());
    background.Draw (g, 0, false, 0.0f, &area);
}

void ZTContainer::resized()
{
    if (cableLayer != nullptr)
        cableLayer->setBounds (getLocalBounds());

    if (placeholder != nullptr)
        placeholder->setSize (getWidth(), getHeight());

    placeProgressBar();
}

void ZTContainer::placeProgressBar()
{
    // Centred and then moved 30 down: in 800 x 600 the bar lies at 250, 317.
    if (progressBar != nullptr)
        progressBar->setBounds (getLocalBounds().withSizeKeepingCentre (300, 25).translated (0, 30));
}

void ZTContainer::mouseMove (const juce::MouseEvent& e)
{
    // Moves over registered widgets arrive here as well, through the listener set in
    // RegisterComponent; only those over the container itself go to the cables.
    if (e.eventComponent == this && cableLayer != nullptr)
        cableLayer->HandleMouseMove (e);
}

void ZTContainer::ApplySkin (ZTSkin& newSkin)
{
    background.Clear();

    const char* items[] = { "back", "back hi-res" };

    // The first round sets the normal image, the second the hi-res one. A section that is missing
    // or whose resource is not found is skipped; if both are, the tile shows.
    for (int round = 0; round < 2; ++round)
    {
        const auto resourceId = newSkin.GetSectionId ("background", items[round]);

        if (! resourceId.isNull() && ResourceManager::FindResource (resourceId, false) != nullptr)
            background.SetNormalFromResourceId (resourceId, round == 1, 1.0f);
    }

    repaint();
}

//==============================================================================
juce::String ZTContainer::currentDownloadId() const
{
    return storeClient != nullptr ? storeClient->GetCurrentDownloadID() : juce::String();
}

// Receives the messages of both the store client and its catalog. Placeholder and progress bar may
// be gone or not yet made at this point, hence the null tests.
void ZTContainer::actionListenerCallback (const juce::String& message)
{
    if (message == "logging_in" || message == "verifying_login")
    {
        if (placeholder != nullptr)
            placeholder->SetBusy (true);
    }
    else if (message == "login_failed")
    {
        if (placeholder != nullptr)
            placeholder->SetBusy (false);
    }
    else if (message == "logged_in")
    {
        ZTPrefs::getInstance()->SavePrefs();
    }
    else if (message == "downloading_item" && ! moduleLoaded)
    {
        if (progressBar == nullptr)
        {
            // The bar keeps a reference to `downloadProgress` and reads it by itself, so
            // timerCallback only has to write the number, and the member must outlive the bar.
            progressBar = std::make_unique<juce::ProgressBar> (downloadProgress);
            progressBar->setTextToDisplay ("Completing Installation");
            progressBar->getProperties().set ("text-color-val", 210);
            progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF17B4B4));
            progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF332E34));
            addAndMakeVisible (*progressBar);
            placeProgressBar();
        }

        // Stands outside the block above, so a later message can still start the timer when the
        // bar was first made for another item.
        if (storeClient != nullptr && currentDownloadId() == ZTPrefs::getInstance()->GetPluginProductID())
            startTimer (progressTimerId, 50);
    }
}

void ZTContainer::timerCallback (int timerId)
{
    if (timerId == progressTimerId)
    {
        const auto current = currentDownloadId();
        // Without a client 100 counts as finished, which leads to the clean-up below.
        const int progress = storeClient != nullptr ? storeClient->GetDownloadProgress (current) : 100;

        // Goes on only while this plugin's own product is being downloaded; another item, no item
        // or 100 ends the display. The bar wants a fraction, so 45 becomes 0.45.
        if (storeClient != nullptr && current == ZTPrefs::getInstance()->GetPluginProductID() && progress < 100)
        {
            downloadProgress = progress / 100.0;
            return;
        }

        stopTimer (progressTimerId);

        if (progressBar != nullptr)
        {
            removeChildComponent (progressBar.get());
            progressBar.reset();
        }
    }
    else if (timerId == propertiesTimerId)
    {
        if (module != nullptr)
            module->CheckPluginPropertiesChanged();
    }
}
