/*
 * Turns reports of the widget under the mouse into bubbles: a report starts a one-shot delay, and
 * if the mouse is still close to where it was, the bubble is shown in hover mode. The list holds
 * weak references although this class creates and deletes the bubbles, so an entry whose bubble is
 * gone reads null and can be pruned. Bubbles deactivate themselves; the periodic clean-up deletes
 * them later, and a new show before that reuses the old object.
 */
#include "framework/component/ZTToolTipManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTToolTip.h"

namespace
{
/** Distances are compared in whole pixels: 1.9 counts as 1. */
int truncatedDistance (juce::Point<int> a, juce::Point<int> b)
{
    return (int) a.toDouble().getDistanceFrom (b.toDouble());
}
} // namespace

ZTToolTipManager::ZTToolTipManager (juce::Component& ownerComponent)
    : owner (&ownerComponent)
{
    startCleanup();
}

ZTToolTipManager::~ZTToolTipManager()
{
    stopTimer (cleanupTimerId);
    stopTimer (hoverTimerId);
    // Bubbles may call back into the manager as they are destroyed, so they must go while its
    // members still exist.
    DeleteAllTips();
    hovered = nullptr;
    owner = nullptr;
}

void ZTToolTipManager::startCleanup()
{
    // Restarting a running timer would begin its interval again.
    if (! isTimerRunning (cleanupTimerId))
        startTimer (cleanupTimerId, cleanupIntervalMs);
}

void ZTToolTipManager::SetMousePositionSource (MousePosition source)
{
    mousePosition = std::move (source);
}

juce::Point<int> ZTToolTipManager::GetMousePosition() const
{
    return mousePosition ? mousePosition() : juce::Desktop::getMousePosition();
}

//==============================================================================
void ZTToolTipManager::ComponentHovered (ZTComponent* component)
{
    const auto mouse = GetMousePosition();

    // A repeated report within the tolerance leaves the delay running: with 700 ms, a 1 pixel move
    // at 600 ms still lets it fire at 700, while a 2 pixel move starts it over. The distance is
    // measured from where the delay began, so a slow drift adds up.
    if (component != nullptr && component == hovered.get() && truncatedDistance (mouse, hoverPosition) < 2)
        return;

    stopTimer (hoverTimerId);
    hovered = nullptr;

    if (component == nullptr || (! component->HasValueBubble() && ! component->mappable))
        return;

    hovered = component;
    hoverPosition = mouse;
    startTimer (hoverTimerId, hoverDelayMs);
}

void ZTToolTipManager::timerCallback (int timerId)
{
    if (timerId == cleanupTimerId)
    {
        cleanUp();
        return;
    }

    if (timerId != hoverTimerId)
        return;

    // Stopped and cleared before showing, so the delay fires once. The weak reference is null if
    // the widget went during the wait.
    stopTimer (hoverTimerId);
    auto* component = hovered.get();
    hovered = nullptr;

    if (component != nullptr && truncatedDistance (GetMousePosition(), hoverPosition) < 2)
        ShowValueTip (component, false, true);
}

//==============================================================================
ZTToolTip* ZTToolTipManager::findTipPruning (ZTComponent* component)
{
    // Counting down means remove(i) shifts only entries already seen. The search ends at a match,
    // so dead entries below it stay for a later pass.
    for (int i = tips.size(); --i >= 0;)
    {
        auto* tip = tips.getReference (i).get();

        if (tip == nullptr)
            tips.remove (i);
        else if (tip->GetComponent() == component)
            return tip;
    }

    return nullptr;
}

ZTToolTip* ZTToolTipManager::FindTip (ZTComponent* component) const
{
    for (auto& ref : tips)
        if (auto* tip = ref.get(); tip != nullptr && tip->GetComponent() == component)
            return tip;

    return nullptr;
}

ZTToolTip* ZTToolTipManager::makeTip (ZTComponent* component, bool held, bool hover)
{
    juce::Component* parent = component->GetGuiManager();

    if (parent == nullptr && component->GetOwner() != nullptr)
        parent = component->GetOwner()->getTopLevelComponent();

    auto* tip = new ZTToolTip (*this, component, parent, held, hover);
    tips.add (tip);
    return tip;
}

void ZTToolTipManager::ShowValueTip (ZTComponent* component, bool held, bool hover)
{
    if (component == nullptr || suspended || owner == nullptr || editing || ! component->HasValueBubble())
        return;

    if (auto* tip = findTipPruning (component))
    {
        if (tip->IsActive())
        {
            if ((tip->IsHeld() != held || tip->IsHover() != hover) && ! tip->IsEditing())
            {
                tip->SetActive (false, false, false);
                tip->SetActive (true, held, hover);
            }
        }
        else
        {
            tip->SetActive (true, held, hover);
        }

        return;
    }

    makeTip (component, held, hover);
}

void ZTToolTipManager::EditValue (ZTComponent* component)
{
    if (component == nullptr || owner == nullptr)
        return;

    // A fresh bubble shows at once; the entry field then takes its place.
    auto* tip = findTipPruning (component);
    (tip != nullptr ? tip : makeTip (component, false, false))->EditValue();
}

//==============================================================================
void ZTToolTipManager::SetSuspended (bool shouldBeSuspended)
{
    suspended = shouldBeSuspended;

    // Bubbles already up are left to their own timers; only later calls to ShowValueTip are
    // refused.
    if (suspended)
        stopTimer (cleanupTimerId);
    else
        startCleanup();
}

void ZTToolTipManager::DeleteAllTips()
{
    // Taken out first: a bubble going away must not find itself in the list.
    auto dying = std::move (tips);
    tips.clear();

    for (auto& ref : dying)
        delete ref.get();
}

// IsActive also deactivates a bubble whose widget is gone, so that one is deleted in the same
// pass. A bubble being edited counts as active and is kept while its widget lives.
void ZTToolTipManager::cleanUp()
{
    for (int i = tips.size(); --i >= 0;)
    {
        auto* tip = tips.getReference (i).get();

        if (tip == nullptr)
        {
            tips.remove (i);
        }
        else if (! tip->IsActive())
        {
            tips.remove (i);
            delete tip;
        }
    }
}
