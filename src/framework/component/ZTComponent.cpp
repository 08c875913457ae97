/*
 * Implements the shared base of the widgets: it links a JUCE owner component to the module's
 * descriptor, to a skin and to a host parameter. Setters called off the message thread pass
 * through queue() to the instance's update manager, and the queued work later comes back on the
 * message thread. Value setters share one atomic slot, which ApplyPendingValue empties, so a burst
 * shows only its latest value. Skins go from name to resource id to loaded tree, and the
 * remembered name lets a released skin be loaded again. Most owner operations tolerate a null
 * owner, and module callbacks need a descriptor that has callbacks.
 */
#include "framework/component/ZTComponent.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ControlMenu.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/TSUpdaters.h"
#include "framework/component/ZTCore.h"
#include "services/SharedHelpers.h"
#include "services/ZTPrefs.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

// fetch_add returns the old value, so the first id handed out is 100 unless a module's id has
// raised the counter before.
std::atomic<int> ZTComponent::idCounter { 100 };

//==============================================================================
ZTComponent::ZTComponent (ZTCore* instanceCore, juce::Component* ownerComponent)
    : core (instanceCore),
      id (idCounter.fetch_add (1)),
      owner (ownerComponent)
{
    // Made here, on the message thread: updaters made on other threads then only share it.
    masterReference.getSharedPointer (this);

    if (owner != nullptr)
    {
        owner->setWantsKeyboardFocus (false);
        owner->setComponentID (juce::String (id));
    }
}

ZTComponent::~ZTComponent()
{
    hostParameter = nullptr;

    // The widget leaves the registry before its other fields are taken down, so a caller working
    // under the registry lock does not meet a half-dismantled widget.
    if (auto* container = GetContainer())
        container->UnregisterComponent (this);

    // Watchers may be using the descriptor and the MPE row under a lock of their own from
    // another thread (the MPE mapping manager): both stay until every watcher has let go.
    deletionWatchers.call ([this] (DeletionWatcher& w) { w.ComponentDeleted (*this); });

    descriptor = nullptr;
    mpeAssignment.reset();

    cancelPendingUpdate();
    // From here every weak reference reads null, so an updater still waiting in the queue can tell
    // that its widget has gone.
    masterReference.clear();
}

//==============================================================================
int ZTComponent::NextId()
{
    return idCounter.fetch_add (1);
}

void ZTComponent::EnsureIdAbove (int usedId)
{
    // One look-up of a huge id from a module must not push the counter to where it wraps and
    // every later widget of every instance gets a negative id.
    if (usedId >= maxCountedId)
        return;

    const int wanted = usedId + 1;
    int current = idCounter.load();

    // A failed exchange reloads current, so the loop ends as soon as this thread or another has
    // raised the counter far enough. With the counter at 120 and a used id of 250, it becomes 251,
    // which is the next id given out; a used id of 90 changes nothing.
    while (current < wanted && ! idCounter.compare_exchange_weak (current, wanted))
    {
    }
}

void ZTComponent::SetId (int newId, bool setOwnerId)
{
    id = newId;

    if (owner != nullptr && setOwnerId)
        owner->setComponentID (juce::String (newId));

    EnsureIdAbove (newId);
}

//==============================================================================
GuiManager* ZTComponent::GetGuiManager() const noexcept
{
    return core != nullptr ? core->GetGuiManager() : nullptr;
}

ModuleContainerLink* ZTComponent::GetContainer() const noexcept
{
    auto* gui = GetGuiManager();
    return gui != nullptr ? gui->GetContainer() : nullptr;
}

juce::UndoManager* ZTComponent::GetUndoManager() const noexcept
{
    auto* gui = GetGuiManager();
    return gui != nullptr ? &gui->GetUndoManager() : nullptr;
}

bool ZTComponent::IsFileDialogOpen() const noexcept
{
    auto* gui = GetGuiManager();
    return gui != nullptr && gui->IsFileDialogOpen();
}

ZTCoreInterface* ZTComponent::GetInstanceCore() const
{
    return core;
}

bool ZTComponent::isOnMessageThread() const
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Takes ownership of the updater. Where there is no GUI manager, it is destroyed on return and the
// change is dropped.
void ZTComponent::queue (std::unique_ptr<TSUpdaterBase> updater)
{
    // Without a GUI manager nothing would ever apply the change.
    if (auto* gui = GetGuiManager())
        gui->GetUpdateManager().Add (std::move (updater));
}

//==============================================================================
void ZTComponent::handleAsyncUpdate()
{
}

void ZTComponent::Destroy()
{
    ReleaseSkin();
}

// SkinReleasing runs while the skin still holds its resources, so a widget can let go of what it
// took from them. The skin name is kept on purpose: FollowVisibility needs it to load the same
// skin again.
void ZTComponent::ReleaseSkin()
{
    SkinReleasing();
    skin.ReleaseResources();
    skinLoaded = false;
}

void ZTComponent::FollowVisibility (bool visible)
{
    if (visible)
    {
        // SetSkinName does not stop at the unchanged name here, because its shortcut also asks for
        // a loaded skin.
        if (! IsSkinLoaded() && GetSkinName().isNotEmpty())
            SetSkinName (GetSkinName());
    }
    else if (IsSkinLoaded() && ReleasesHiddenImages())
    {
        ReleaseSkin();
    }
}

bool ZTComponent::ReleasesHiddenImages()
{
    // Without users the preferences are not made just to read a switch that starts on.
    return ZTPrefs::GetUserCount() <= 0 || ZTPrefs::getInstance()->GetFrameworkSwitches().releaseHiddenImages;
}

void ZTComponent::CollectResources (juce::Array<DrovResource*>& list)
{
    skin.CollectResources (list);
    CollectExtraResources (list);

    for (juce::HashMap<juce::String, juce::String>::Iterator it (themeSkins); it.next();)
    {
        const auto themeSkinId = FindResourceId (it.getValue());

        if (themeSkinId.isNull())
            continue;

        if (auto* resource = ResourceManager::FindResource (themeSkinId, false))
        {
            // Each theme skin is loaded into a temporary, so listing the resources leaves the skin
            // the widget is showing untouched.
            ZTSkin themeSkin;

            if (LoadSkinFromResource (resource, &themeSkin) && themeSkin.HoldsTree())
                themeSkin.CollectResources (list);
        }
    }
}

void ZTComponent::SetName (const juce::String& newName)
{
    name = newName;

    if (owner != nullptr)
        owner->setName (newName);
}

// The callback's text is read as UTF-8. A missing descriptor, missing callbacks or a null text all
// give an empty string.
juce::String ZTComponent::GetTooltipText()
{
    if (descriptor == nullptr || descriptor->callbacks == nullptr)
        return {};

    auto* text = descriptor->callbacks->GetText (*descriptor);
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

// Only the clamp happens here: 1.3 reaches SetValue as 1.0. The number is not passed through
// NormalisedToValue, so this version fits widgets whose own range is 0 to 1; others need an
// override. The notify argument is ignored.
void ZTComponent::SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool)
{
    SetValue (juce::jlimit (0.0, 1.0, normalised), updateWidget, notifyModule, false);
}

void ZTComponent::SetValueFromText (double value, juce::String text)
{
    // Infinity and NaN are dropped here, so the module never receives them from typed text.
    if (! std::isfinite (value) || descriptor == nullptr)
        return;

    if (auto* module = core != nullptr ? core->GetModule() : nullptr)
        module->SetValueFromText (descriptor, text, value);
}

juce::String ZTComponent::GetValueText()
{
    if (auto* module = core != nullptr ? core->GetModule() : nullptr; module != nullptr && descriptor != nullptr)
        return module->GetControlText (descriptor);

    return GetTooltipText();
}

//==============================================================================
void ZTComponent::ShowControlMenu (juce::Point<int> screenPosition, bool learnEntriesOnly)
{
    if (owner == nullptr || ! mappable || parameterIndex < 0)
        return;

    ControlMenu (*this).Show (screenPosition, learnEntriesOnly);
}

// Keeps a private copy of the row, then brings the descriptor into line with it. Without a
// descriptor the copy is still kept, but nothing is passed on to the module.
void ZTComponent::SetMPEAssignment (const MPEControlMapping* row)
{
    mpeAssignment.reset();

    if (row == nullptr)
    {
        if (descriptor != nullptr && descriptor->callbacks != nullptr)
            descriptor->callbacks->MPEChanged (*descriptor, false);

        return;
    }

    mpeAssignment = std::make_unique<MPEControlMapping> (*row);

    if (descriptor == nullptr)
        return;

    auto& d = *descriptor;

    if (d.callbacks != nullptr)
        d.callbacks->MPEChanged (d, true);

    // Only mode 1 counts as relative; every other mode is written as 0.
    d.mpeRelative = row->relativeMode == 1 ? 1 : 0;

    // The module re-reads a channel's settings only when its flag says they changed.
    auto flagAllChannels = [&d] { std::fill (std::begin (d.channelChanged), std::end (d.channelChanged), (juce::uint16) 1); };

    // With MPE on, all channels are flagged even if the new row carries the same numbers. With it
    // off, only a changed minimum, maximum or amount flags them, in the loop below.
    if (d.mpeOn != 0)
        flagAllChannels();

    // Each pair joins a pointer to the descriptor's field with the row's value, so an assignment
    // through the pointer changes the descriptor itself.
    for (auto [field, wanted] : { std::pair { &d.mpeMinimum, row->minimum },
                                  std::pair { &d.mpeMaximum, row->maximum },
                                  std::pair { &d.mpeAmount, row->amount } })
    {
        if (*field != wanted)
        {
            *field = wanted;
            flagAllChannels();
        }
    }
}

void ZTComponent::SetMPEChannelValue (int channel, double value, bool flag, bool reset)
{
    if (mpeAssignment == nullptr || descriptor == nullptr || descriptor->mpeValues == nullptr)
        return;

    // The limit comes from the flag array, and the same index is then used for mpeValues, so that
    // array must have at least as many entries.
    if (channel < 0 || channel >= (int) std::size (descriptor->channelChanged))
        return;

    auto& stored = descriptor->mpeValues[channel];

    // A reset writes 0 and returns before the flag line, so the channel's change flag stays as it
    // was.
    if (reset)
    {
        stored = 0.0;
        return;
    }

    // An unchanged value is not reported again unless the caller asks with flag: 0.4 sent twice
    // without it marks the channel once.
    if (stored == value && ! flag)
        return;

    stored = juce::jlimit (-1.0, 1.0, value);
    // The mark is 2 for a flagged value and 1 for an ordinary change; both differ from 0.
    descriptor->channelChanged[channel] = (juce::uint16) (flag ? 2 : 1);
}

void ZTComponent::SetSize (int width, int height)
{
    if (owner != nullptr)
        owner->setBounds (owner->getX(), owner->getY(), width, height);
}

// Off the message thread only the two coordinates travel with the updater. The owner's size is
// read when the move is applied, so a resize in between is kept.
void ZTComponent::SetPosition (int x, int y)
{
    if (! isOnMessageThread())
    {
        queue (std::make_unique<TSSetPosition> (this, x, y));
        return;
    }

    if (owner != nullptr)
        owner->setBounds (x, y, owner->getWidth(), owner->getHeight());
}

bool ZTComponent::AddChild (ZTComponent* child)
{
    if (child == nullptr || child->owner == nullptr || owner == nullptr)
        return false;

    // Index -1 puts the child in front of its siblings. addChildComponent does not make it
    // visible, so showing it remains a separate step.
    owner->addChildComponent (child->owner, -1);
    return true;
}

bool ZTComponent::RemoveChild (ZTComponent* child)
{
    if (child == nullptr || child->owner == nullptr || owner == nullptr)
        return false;

    owner->removeChildComponent (child->owner);
    return true;
}

void ZTComponent::RepaintThreadSafe (juce::Rectangle<int> area, bool queueIt)
{
    if (queueIt || ! isOnMessageThread())
    {
        // The whole-owner area is worked out when applied: the owner's size is message-thread data.
        queue (std::make_unique<TSRepainter> (this, area));
        return;
    }

    if (owner == nullptr || ! owner->isShowing())
        return;

    // Both sides must be zero to mean the whole owner; an area of 0 by 10 goes to the partial
    // repaint, which has nothing to draw.
    if (area.getWidth() == 0 && area.getHeight() == 0)
        owner->repaint();
    else
        owner->repaint (area);
}

// On the message thread the value is set directly, after any older waiting value is dropped.
// Elsewhere the work is split: the module hears the value now with updateWidget false, and the
// widget's part waits in the slot. ApplyPendingValue passes notifyModule as false, so the module
// is not told twice.
void ZTComponent::SetNormalisedValueThreadSafe (double normalised, bool updateWidget, bool notifyModule, bool notify)
{
    if (isOnMessageThread())
    {
        DropPendingValue();
        SetNormalisedValue (normalised, updateWidget, notifyModule, notify);
        return;
    }

    if (notifyModule)
        SetNormalisedValue (normalised, false, true, true);

    // The mode packs the choices into bits: a normalised value that updates the widget and
    // notifies is stored as 1 + 2 + 4 = 7.
    storePendingValue (normalised, pendingNormalised | (updateWidget ? pendingUpdatesWidget : 0) | (notify ? pendingNotifies : 0));
}

void ZTComponent::SetValueThreadSafe (double value, bool updateWidget, bool notifyModule, bool, bool flag)
{
    if (isOnMessageThread())
    {
        DropPendingValue();
        SetValue (value, updateWidget, notifyModule, flag);
        return;
    }

    if (notifyModule)
        SetValue (value, false, true, flag);

    // Without the normalised bit, ApplyPendingValue calls SetValue instead. The caller's flag is
    // not stored; it only reaches the module call above.
    storePendingValue (value, updateWidget ? pendingUpdatesWidget : 0);
}

void ZTComponent::storePendingValue (double value, int mode)
{
    // Value and mode are written before the queued flag is raised, so the message thread finds
    // them in place once it has taken the flag.
    pendingValue.store (value);
    pendingValueMode.store (mode);

    // Only the first change since the last application queues anything; later ones just replace
    // the value, at the same cost however long the queue is.
    if (! pendingValueQueued.exchange (true))
        queue (std::make_unique<TSPendingValue> (this));
}

// Does nothing when the flag is already clear, which is the case after DropPendingValue or after
// an earlier call has shown the value. An updater left in the queue is therefore harmless.
void ZTComponent::ApplyPendingValue()
{
    // Cleared before reading: a change stored meanwhile queues again rather than being lost.
    if (! pendingValueQueued.exchange (false))
        return;

    const auto mode = pendingValueMode.load();
    const auto value = pendingValue.load();
    const bool updateWidget = (mode & pendingUpdatesWidget) != 0;

    if ((mode & pendingNormalised) != 0)
        SetNormalisedValue (value, updateWidget, false, (mode & pendingNotifies) != 0);
    else
        SetValue (value, updateWidget, false, false);
}

// Uses the same split as the value setters: off the message thread, b makes the call at once with
// a turned off, and the queued part carries a with b turned off so that step is not repeated.
// There is no shared slot here, so each call queues an updater of its own.
void ZTComponent::SetDoublePropertyThreadSafe (double value, const juce::String& propertyName, bool a, bool b)
{
    if (isOnMessageThread())
    {
        SetDoubleProperty (value, propertyName, a, b);
        return;
    }

    if (b)
        SetDoubleProperty (value, propertyName, false, true);

    queue (std::make_unique<TSSetDoublePropertyValue> (this, value, propertyName, a, false));
}

// The value is not captured when queued: PushValueToHost reads the widget once it runs on the
// message thread, and so sends what the widget holds by then.
void ZTComponent::NotifyHostThreadSafe()
{
    if (! isOnMessageThread())
    {
        queue (std::make_unique<TSNotifyHost> (this));
        return;
    }

    PushValueToHost (false);
}

juce::Uuid ZTComponent::FindResourceId (const juce::String& resourceName)
{
    if (auto* container = GetContainer())
        return container->LookupResource (resourceName, GetTypeName());

    return juce::Uuid::null();
}

int ZTComponent::GetShape (juce::Rectangle<int>* bounds, juce::Path*)
{
    if (bounds == nullptr || owner == nullptr)
        return 2;

    *bounds = owner->getLocalBounds();
    return 0;
}

//==============================================================================
bool ZTComponent::SetSkinId (const juce::Uuid& skinId)
{
    if (! isOnMessageThread())
    {
        // The true returned here only means that the load was queued; whether it succeeds is known
        // later, through IsSkinLoaded.
        queue (std::make_unique<TSUpdateSkin> (this, skinId));
        return true;
    }

    // Setting the id the skin already has returns early, without another load or another
    // ApplySkin.
    if (skin.HasId() && skin.GetId() == skinId)
        return true;

    skin.LoadFromResourceId (skinId);

    if (skin.HoldsTree())
    {
        ApplySkin (skin);

        if (owner != nullptr)
            owner->repaint();
    }

    // An id whose load leaves no tree marks the widget as having no skin, and ApplySkin has then
    // not been called.
    skinLoaded = skin.HoldsTree();
    return skinLoaded;
}

// The name is stored only after SetSkinId has accepted the skin, so an unknown name leaves the
// earlier name and default as they were. The same name goes through again when the skin is not
// loaded, which is how a released skin comes back.
void ZTComponent::SetSkinName (const juce::String& newSkinName)
{
    if (newSkinName == skinName && skinLoaded)
        return;

    const auto skinId = FindResourceId (newSkinName);

    if (skinId.isNull() || ! SetSkinId (skinId))
        return;

    if (defaultSkinName.isEmpty())
        defaultSkinName = newSkinName;

    skinName = newSkinName;
}

// Forgets the names only; the skin now loaded stays. With the default empty, the next skin name
// that succeeds becomes the new default.
void ZTComponent::ClearThemeSkins()
{
    themeSkins.clear();
    defaultSkinName.clear();
    skinName.clear();
}

void ZTComponent::SetThemeSkin (const juce::String& theme, const juce::String& themeSkinName)
{
    themeSkins.set (theme, themeSkinName);
}

void ZTComponent::ApplyTheme (const juce::String& theme)
{
    // Looking up a theme that has no entry gives an empty string, which leads to the default skin
    // below.
    auto themeSkin = themeSkins[theme];

    if (themeSkin.isEmpty())
        themeSkin = defaultSkinName;

    if (themeSkin.isEmpty())
        return;

    // The skin is also set when the name matches but nothing is loaded, so applying a theme can
    // restore a released skin.
    if (themeSkin != skinName || ! skinLoaded)
        SetSkinName (themeSkin);
}

//==============================================================================
void ZTComponent::SetEnabled (bool enabled)
{
    if (! isOnMessageThread())
        queue (std::make_unique<TSEnable> (this, enabled));
    else if (owner != nullptr)
        owner->setEnabled (enabled);
}

void ZTComponent::SetVisible (bool visible)
{
    if (isInToolbar)
        return;

    if (! isOnMessageThread())
        queue (std::make_unique<TSSetVisible> (this, visible));
    else if (owner != nullptr)
        owner->setVisible (visible);
}

void ZTComponent::SetScale (double scale)
{
    if (owner != nullptr)
        owner->setTransform (juce::AffineTransform::scale ((float) scale));
}

int ZTComponent::GetWidth() const
{
    return owner != nullptr ? owner->getWidth() : 0;
}

int ZTComponent::GetHeight() const
{
    return owner != nullptr ? owner->getHeight() : 0;
}

void ZTComponent::SetZOrder (int index)
{
    if (owner == nullptr)
        return;

    if (auto* parent = owner->getParentComponent())
    {
        // The owner is taken out and added again to change its place. Its bounds are saved first
        // and put back last, in case the parent lays out its children when they change.
        const auto bounds = owner->getBounds();
        parent->removeChildComponent (owner);
        parent->addChildComponent (owner, index);
        owner->setBounds (bounds);
    }
}

bool ZTComponent::IsOnScreen() const
{
    if (owner == nullptr || ! owner->isShowing())
        return false;

    auto area = owner->getLocalBounds();

    // The area is turned into each parent's coordinates and clipped there. An owner 50 wide at x
    // 80 in a parent 100 wide spans 80 to 130 and keeps 80 to 100; the next parent clips only that
    // part. The walk ends at the top-level component, so the edges of the monitor are not
    // considered.
    for (auto* c = owner; auto* parent = c->getParentComponent(); c = parent)
        area = parent->getLocalArea (c, area).getIntersection (parent->getLocalBounds());

    return ! area.isEmpty();
}

//==============================================================================
void ZTComponent::SetMouseForwarded (bool forwarded)
{
    mouseForwarded = forwarded;
    UpdateMouseInterception();
}

// Has to run again whenever the answer of InterceptsMouseClicks changes, since JUCE keeps the
// setting made here. The one answer is used both for the owner and for its child components.
void ZTComponent::UpdateMouseInterception()
{
    if (owner == nullptr)
        return;

    const bool intercepts = InterceptsMouseClicks();
    owner->setInterceptsMouseClicks (intercepts, intercepts);
}

bool ZTComponent::canForward() const
{
    return mouseForwarded && descriptor != nullptr && descriptor->callbacks != nullptr;
}

bool ZTComponent::ownerIsEnabled() const
{
    return owner == nullptr || owner->isEnabled();
}

juce::Point<int> ZTComponent::positionIn (const juce::MouseEvent& e) const
{
    // The event may have come from a child component, so its position is converted to the owner's
    // coordinates, which the module's callbacks receive.
    return owner != nullptr ? e.getEventRelativeTo (owner).getPosition() : e.getPosition();
}

void ZTComponent::ForwardMouseDown (const juce::MouseEvent& e)
{
    if (! canForward() || ! (ownerIsEnabled() || forwardClicksWhenDisabled))
        return;

    const auto p = positionIn (e);
    const int flags = e.mods.getRawFlags();

    // The popup test comes first, so a click that counts as both a popup click and a left click
    // reaches the popup callback only.
    if (IsPopupMenuClick (e))
        descriptor->callbacks->PopupButtonDown (*descriptor, p.x, p.y, flags);
    else if (e.mods.isLeftButtonDown())
        descriptor->callbacks->LeftButtonDown (*descriptor, p.x, p.y, flags);
}

void ZTComponent::ForwardMouseUp (const juce::MouseEvent& e)
{
    if (! canForward() || ! ownerIsEnabled())
        return;

    const auto p = positionIn (e);
    const int flags = e.mods.getRawFlags();

    if (IsPopupMenuClick (e))
        descriptor->callbacks->PopupButtonUp (*descriptor, p.x, p.y, flags);
    else if (e.mods.isLeftButtonDown())
        descriptor->callbacks->LeftButtonUp (*descriptor, p.x, p.y, flags);
}

void ZTComponent::ForwardMouseDrag (const juce::MouseEvent& e)
{
    // The module gets a drag as an ordinary move and can tell it apart by the button bits in the
    // flags.
    ForwardMouseMove (e);
}

void ZTComponent::ForwardMouseMove (const juce::MouseEvent& e)
{
    if (! canForward() || ! ownerIsEnabled())
        return;

    const auto p = positionIn (e);
    descriptor->callbacks->MouseMoved (*descriptor, p.x, p.y, e.mods.getRawFlags());
}

void ZTComponent::ForwardMouseDoubleClick (const juce::MouseEvent& e)
{
    if (! canForward() || ! ownerIsEnabled() || ! e.mods.isLeftButtonDown())
        return;

    const auto p = positionIn (e);
    descriptor->callbacks->LeftDoubleClick (*descriptor, p.x, p.y, e.mods.getRawFlags());
}

void ZTComponent::ForwardMouseModifiers (const juce::MouseEvent& e)
{
    if (! canForward() || ! ownerIsEnabled())
        return;

    descriptor->callbacks->ModifiersChanged (*descriptor, e.mods.getRawFlags(), this);
}

//==============================================================================
void ZTComponent::AddDeletionWatcher (DeletionWatcher* watcher)
{
    deletionWatchers.add (watcher);
}

void ZTComponent::RemoveDeletionWatcher (DeletionWatcher* watcher)
{
    deletionWatchers.remove (watcher);
}

//==============================================================================
bool ZTComponent::IsStandalone()
{
    // JUCE sets this factory pointer when the process is a JUCE application; in a plugin it stays
    // null.
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

void ZTComponent::MakeAutomatable (int index)
{
    // The index is updated on every call, while the parameter below is made once.
    // hostParameterCreated stays set after TakeHostParameter, so a parameter that was handed over
    // is not replaced by a second one.
    parameterIndex = index;

    if (IsStandalone() || hostParameterCreated)
        return;

    hostParameterCreated = true;
    // Published itself only without a pool, at the place of its index.
    auto own = std::make_unique<AutoParameter> (AutoParameter::IdForPlace (index), displayName, displayName, this);
    // The pointer must be passed on before the move, because own is null afterwards.
    SetHostParameter (own.get());
    ownHostParameter = std::move (own);
}

void ZTComponent::SetHostParameter (AutoParameter* parameter)
{
    // The new pointer is stored before the old parameter is set aside. Passing the parameter the
    // widget already owns leaves its ownership unchanged.
    hostParameter = parameter;

    if (ownHostParameter != nullptr && ownHostParameter.get() != parameter)
        retiredHostParameter = std::move (ownHostParameter);
}

AutoParameter* ZTComponent::TakeHostParameter()
{
    auto* taken = hostParameter.load();

    // Ownership is released only if the widget owned this parameter. Otherwise the caller gets a
    // plain pointer to something that belongs to someone else, or null.
    if (ownHostParameter.get() == taken)
        ownHostParameter.release();

    hostParameter = nullptr;
    return taken;
}

void ZTComponent::BeginHostGesture()
{
    if (auto* parameter = GetHostParameter(); parameter != nullptr && ! IsStandalone())
    {
        parameter->beginChangeGesture();
        // Remembered so that EndHostGesture closes only a gesture opened here, which keeps the
        // host's begin and end calls paired.
        gestureOpen = true;
    }
}

void ZTComponent::EndHostGesture()
{
    if (auto* parameter = GetHostParameter(); parameter != nullptr && gestureOpen && ! IsStandalone())
    {
        parameter->endChangeGesture();
        gestureOpen = false;
    }
}

void ZTComponent::PushValueToHost (bool withGesture)
{
    auto* parameter = GetHostParameter();

    // A restore applied late moves the widget; the host's later word stands and is not answered.
    if (parameter == nullptr || IsStandalone() || parameter->IsHeldForHost())
        return;

    // Converted to float before comparing, because the parameter holds a float: a double 0.1 would
    // otherwise differ from the stored 0.1f and be sent again each time.
    const auto v = (float) GetNormalisedValue();

    if (v == parameter->getValue())
        return;

    if (withGesture)
        parameter->beginChangeGesture();

    // Stored first, so the parameter does not hand the value back to this widget.
    parameter->StoreValue (v);
    // This informs the listeners, the host among them, without calling the parameter's setValue,
    // which is why the value had to be stored separately.
    parameter->sendValueChangedMessageToListeners (v);

    if (withGesture)
        parameter->endChangeGesture();
}

void ZTComponent::SetValueFromModule (double value)
{
    // Set before the value is passed on, so the flag is already up when the widget shows the
    // change, now or after the queue is drained.
    skipNextBubble = true;
    SetValueThreadSafe (value, true, false, false, false);
}
