/*
 * Owns the patch cables and keeps them in step with the registered jacks, the drawing layers, the
 * undo history and the saved patch. Cables and jacks refer to each other by id, with 0 for none,
 * so connecting or removing a cable has to update both sides. Mouse events arrive through a
 * listener on the parent, and three timers spawn signal dots, move them and bend the cables. Look
 * settings live partly in members, saved with the patch, and partly in a settings object that may
 * be the shared preferences; changing the look must also renew the cached cable picture.
 */
#include "framework/modular/patch/CableMgr.h"

#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableUndo.h"
#include "framework/modular/patch/PatchImages.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"
#include "services/CheckedNumber.h"
#include "services/ZTPrefs.h"

namespace
{
constexpr juce::uint32 defaultCableColour = 0xFFF0EB26;

juce::Colour colourFromHex (const juce::String& text)
{
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

// Writes ARGB as hex that colourFromHex reads back: the default colour becomes "fff0eb26".
// Widening to 64 bits keeps the high alpha bit from acting as a sign.
juce::String hexOf (juce::Colour colour)
{
    return juce::String::toHexString ((juce::int64) colour.getARGB());
}
} // namespace

CableMgr::CableMgr (ZTCore& instanceCore, RandomSource randomSource, PointerSource pointerSource)
    : core (instanceCore), random (std::move (randomSource)), pointer (std::move (pointerSource))
{
    if (random == nullptr)
        random = [] { return juce::Random::getSystemRandom().nextFloat(); };

    // Passing the member through its own setter swaps an empty source for the real mouse; the
    // empty clock and alert sound below get their defaults the same way.
    SetPointerSource (std::move (pointer));
    SetClock ({});
    SetAlertSound ({});

    transparency = 0.8f;
    randomCableColour = true;
    newCableColour = juce::Colour (defaultCableColour);

    // The manager lies over the patch without catching clicks; its mouse events come from the
    // listener that parentHierarchyChanged puts on the parent.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setOpaque (false);

    // Order matters: the later child is drawn on top, so the dots appear above the cables.
    addAndMakeVisible (cableDrawer);
    addAndMakeVisible (signalDrawer);

    plugImage = patchimages::CreatePlug();
    midiPlugImage = patchimages::CreateMidiPlug();
    plugSize = plugImage->getDrawableBounds().getSmallestIntegerContainer();
    midiPlugSize = midiPlugImage->getDrawableBounds().getSmallestIntegerContainer();
    dotImage.SetNormalImage (patchimages::CreateDot(), juce::Uuid::null());

    // Besides setting speed and interval, this starts both dot timers; false leaves the stored
    // intensity alone.
    SetSignalAnimationIntensity (0.5, false);

    // Without OpenGL both available and switched on, bending runs at 20 steps a second instead of
    // 50. When no preferences are in use the faster rate applies.
    const bool slowBends = ZTPrefs::GetUserCount() > 0
                           && ! (ZTPrefs::getInstance()->GetFrameworkSwitches().HasOpenGL
                                 && ZTPrefs::GetInterfaceOptions()->useOpenGL);
    startTimer (bendTimer, slowBends ? 50 : 20);
}

CableMgr::~CableMgr()
{
    if (auto* parent = listenedParent.getComponent())
        parent->removeMouseListener (this);

    stopTimer (dotMoveTimer);
    stopTimer (dotSpawnTimer);
    stopTimer (bendTimer);
    // Done here rather than left to the members' destructors, so the jacks are unplugged while the
    // rest of the manager still exists.
    RemoveAllCables();
}

std::unique_ptr<CableLayer> CableMgrFactory::CreateCableLayer (ZTCore& core)
{
    return std::make_unique<CableMgr> (core);
}

//==============================================================================
CableSettings& CableMgr::GetCableSettings()
{
    // The shared preferences while somebody uses them, otherwise this manager's own copy. Writing
    // through the reference therefore may change the preferences themselves.
    return ZTPrefs::GetUserCount() > 0 ? ZTPrefs::GetInterfaceOptions()->cables : ownSettings;
}

const CableSettings& CableMgr::GetCableSettings() const
{
    return const_cast<CableMgr*> (this)->GetCableSettings();
}

juce::UndoManager* CableMgr::GetUndoManager() const
{
    return core.GetUndoManager();
}

void CableMgr::SetPointerSource (PointerSource source)
{
    pointer = source != nullptr ? std::move (source)
                                : [] { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); };
}

void CableMgr::SetClock (ClockSource source)
{
    clock = source != nullptr ? std::move (source) : [] { return juce::Time::currentTimeMillis(); };
}

void CableMgr::SetAlertSound (AlertSound sound)
{
    alertSound = sound != nullptr ? std::move (sound) : [this] { getLookAndFeel().playAlertSound(); };
}

juce::Drawable* CableMgr::GetPlugImage (int cableType) const
{
    return cableType == 1 ? midiPlugImage.get() : plugImage.get();
}

juce::Point<float> CableMgr::GetPointerPosition() const
{
    // A null source component means screen coordinates, which is what the pointer source delivers.
    return getLocalPoint (nullptr, pointer());
}

//==============================================================================
void CableMgr::AddJack (ZTJack* jack)
{
    jacks.addIfNotAlreadyThere (jack);
}

void CableMgr::RemoveJack (ZTJack* jack)
{
    jacks.removeFirstMatchingValue (jack);

    // Clears the hover id along with the jack, so the id cannot later match a different jack.
    if (jack != nullptr && jack->GetId() == hoverJackId)
        hoverJackId = 0;
}

ZTJack* CableMgr::FindJackById (int id) const
{
    if (id < 1)
        return nullptr;

    for (auto* jack : jacks)
        if (jack->GetId() == id)
            return jack;

    return nullptr;
}

Cable* CableMgr::FindCableById (int id) const
{
    for (auto* cable : cables)
        if (cable->GetId() == id)
            return cable;

    return nullptr;
}

//==============================================================================
Cable* CableMgr::CreateCable (int type)
{
    // The list owns the cable; the returned pointer is valid until the cable is removed from it.
    return cables.add (new Cable (&core, *this, type));
}

Cable* CableMgr::ConnectJacks (int a, int b, bool recordUndo, std::optional<juce::Colour> colour)
{
    auto newColour = GetNewCableColour();

    if (colour.has_value())
        newColour = *colour;

    // The first jack decides the cable type, so an unknown one ends the call before anything is
    // created. The second id is not looked up here.
    auto* jackA = FindJackById (a);

    if (jackA == nullptr)
        return nullptr;

    auto* cable = CreateCable (Cable::TypeForJack (jackA));
    cable->SetJacks (a, b, recordUndo);
    cable->SetColour (newColour);

    // UndoManager::perform runs the action at once, so its first run meets a cable that is already
    // connected.
    if (recordUndo)
        if (auto* undoManager = GetUndoManager())
            undoManager->perform (new CableUndo (&core, CableUndo::connect, a, b, newColour));

    return cable;
}

int CableMgr::DisconnectCable (int cableId, bool recordUndo)
{
    auto* cable = FindCableById (cableId);

    if (cable == nullptr)
        return 0;

    // Repainted while the ends are still plugged in, because the old area must be redrawn without
    // the cable.
    cable->RepaintArea();
    auto* jack1 = cable->GetJack1();
    auto* jack2 = cable->GetJack2();

    if (jack1 != nullptr)
    {
        // Recorded before the jacks let go, since the action needs both ids and the colour. A
        // cable with a loose end leaves no connection to restore and is not recorded.
        if (recordUndo && jack2 != nullptr)
            if (auto* undoManager = GetUndoManager())
                undoManager->perform (new CableUndo (&core, CableUndo::disconnect, jack1->GetId(), jack2->GetId(),
                                                     cable->GetColour()));

        jack1->SetCable (0, recordUndo);
    }

    // The first jack's group may have shed it: look the second one up again.
    if (auto* j2 = cable->GetJack2 (true))
        j2->SetCable (0, recordUndo);

    // Deletes the cable too, so any plain pointer to it is dead from here on.
    cables.removeObject (cable, true);
    return 1;
}

void CableMgr::RemoveAllCables()
{
    for (auto* cable : cables)
    {
        cable->RepaintArea();

        // A jack is cleared only if it still names this cable; one that has since taken another
        // keeps its id. No undo step is made.
        for (auto* jack : { cable->GetJack1(), cable->GetJack2() })
            if (jack != nullptr && jack->GetCableId() == cable->GetId())
                jack->SetCable (0, false);
    }

    cables.clear (true);
}

void CableMgr::RefreshAllCables()
{
    for (auto* cable : cables)
        cable->UpdateEndPoints (true, false);
}

//==============================================================================
ZTJack* CableMgr::GetHoverJack() const
{
    return hoverJackId >= 1 ? FindJackById (hoverJackId) : nullptr;
}

void CableMgr::SetHoverJack (int jackId)
{
    if (jackId != hoverJackId && GetCableSettings().transButCurJack)
    {
        // Both the old and the new hover group need redrawing, as the opaque cables move from one
        // to the other. The id is stored afterwards because GetHoverJack still has to find the old
        // jack.
        for (auto* jack : { GetHoverJack(), FindJackById (jackId) })
            if (jack != nullptr)
                if (auto* group = jack->GetMultiJack())
                    group->RepaintCables();
    }

    hoverJackId = jackId;
}

//==============================================================================
juce::Colour CableMgr::GetNewCableColour() const
{
    if (! randomCableColour)
        return newCableColour;

    // The draws are taken in the order brightness, saturation, hue, so a fixed random source gives
    // repeatable colours only while this order stays.
    const float brightness = random();
    const float saturation = random();
    const float hue = random();
    auto colour = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);

    // Perceived brightness weighs green most and blue least. The weights add up to 1, so a grey
    // scores its own brightness: a grey of 0.2 scores 0.2, falls below 0.7 and is replaced by a
    // grey of 0.7.
    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    const auto perceived = std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b);

    if (perceived < 0.7)
        colour = juce::Colour::fromHSV (colour.getHue(), colour.getSaturation(), 0.7f, colour.getFloatAlpha());

    return colour;
}

void CableMgr::SetGlobalCableColour (bool randomColour, juce::Colour colour)
{
    newCableColour = colour;
    randomCableColour = randomColour;

    // Only the standalone program writes the choice to the settings; otherwise it stays in this
    // instance and travels with SaveState.
    if (ZTComponent::IsStandalone())
    {
        GetCableSettings().cableColour = colour.getARGB();
        GetCableSettings().randomCableColour = randomColour;
    }
}

void CableMgr::refreshDrawing()
{
    // Callers must store their new values first: the cached picture is dropped here and rebuilt
    // from the current state at the next paint.
    cableDrawer.RenewCache();
    RefreshAllCables();
    repaint();
}

void CableMgr::SetShowCables (bool show)
{
    if (show == showCables)
        return;

    showCables = show;

    if (ZTComponent::IsStandalone())
        GetCableSettings().showingCables = show;

    refreshDrawing();
}

void CableMgr::SetTransparency (float alpha)
{
    // The cables cast their see-through level and sizes to whole pixels: a NaN from any caller
    // reads as the default.
    transparency = olvane::services::ClampedIfFinite (alpha, 0.0f, 1.0f, defaultTransparency);

    if (ZTComponent::IsStandalone())
        GetCableSettings().transparencyLevel = transparency;

    refreshDrawing();
}

void CableMgr::SetCableThickness (double scale)
{
    auto& settings = GetCableSettings();
    // Limited to 0.1 to 1.0, with the default for NaN or infinity, and rounded to float precision
    // before it is stored.
    settings.cableThickness = (double) (float) olvane::services::ClampedIfFinite (scale, 0.1, 1.0, CableSettings().cableThickness);

    for (auto* cable : cables)
        cable->UpdateEndPoints (settings.animateCables, true);
}

void CableMgr::SetSignalAnimationIntensity (double intensity, bool store)
{
    auto& settings = GetCableSettings();
    // The store flag governs only the saved intensity; the on switch, interval and speed below are
    // written either way.
    const double v = olvane::services::ClampedIfFinite (intensity, 0.0, 1.0, CableSettings().antensity);

    if (store)
        settings.antensity = v;

    // Intensities under 0.01 count as off and stop both dot timers, so no ticks are spent on dots.
    if (v < 0.01)
    {
        settings.signalAnimationOn = false;
        stopTimer (dotSpawnTimer);
        stopTimer (dotMoveTimer);
        return;
    }

    settings.signalAnimationOn = true;
    // Stronger means more frequent and faster dots: 0.5 gives k = 0.4, an interval of 1290 ms and
    // a speed of 152.
    const double k = 0.8 * v;
    settings.animationInterval = (int) ((1.0 - k) * 2000.0 + 90.0);
    settings.animationSpeed = (float) (k * 230.0 + 60.0);

    if (! isTimerRunning (dotSpawnTimer))
    {
        startTimer (dotSpawnTimer, settings.animationInterval);
        startTimer (dotMoveTimer, baseTimerInterval);
    }
    else
    {
        // A running timer takes the new interval at its next tick. Restarting it here would reset
        // the countdown, and a stream of quick changes could hold off the dots.
        restartPending = true;
    }
}

void CableMgr::ApplyCablePrefs()
{
    // Taken as a copy, because the two setters below write into the settings object that these
    // values may come from.
    const auto prefs = ZTPrefs::GetInterfaceOptions()->cables;
    SetSignalAnimationIntensity (prefs.antensity, false);
    SetCableThickness (prefs.cableThickness);

    if (ZTComponent::IsStandalone())
    {
        // Assigned directly rather than through the setters, which would write the same values
        // back and redraw after each one.
        transparency = juce::jlimit (0.0f, 1.0f, prefs.transparencyLevel);
        randomCableColour = prefs.randomCableColour;
        newCableColour = juce::Colour (prefs.cableColour);
        showCables = prefs.showingCables;
    }

    repaint();
}

//==============================================================================
void CableMgr::SetDraggedCable (Cable* cable)
{
    draggedCable = cable;
}

void CableMgr::RepaintCableArea (const Cable& cable, juce::Rectangle<int> area)
{
    // The dragged cable is painted by the drag layer, so its movement need not touch the buffered
    // picture of the resting ones.
    if (draggedCable.get() == &cable)
        dragDrawer.repaint (area);
    else
        cableDrawer.InvalidateArea (area);
}

void CableMgr::RepaintSignalArea (juce::Rectangle<int> area)
{
    signalDrawer.repaint (area);
}

void CableMgr::resized()
{
    cableDrawer.setBounds (getLocalBounds());
    signalDrawer.setBounds (getLocalBounds());

    // The drag layer is a child only during a drag; at other times there is nothing to resize.
    if (dragDrawer.getParentComponent() == this)
        dragDrawer.setBounds (getLocalBounds());
}

void CableMgr::HandleMouseMove (const juce::MouseEvent& e)
{
    const auto& settings = GetCableSettings();
    // The event may come from any component nested in the parent, so its position is converted to
    // the manager's coordinates first.
    const auto p = e.getEventRelativeTo (this).position;

    if (settings.cablesMoveAway && getLocalBounds().toFloat().contains (p))
    {
        for (auto* cable : cables)
        {
            if (cable->IsBeingDragged())
                continue;

            // A cable already pushed aside is updated on every move, however far the pointer now
            // is from its path.
            if (cable->IsMovedAway())
            {
                cable->MoveAwayFromPointer();
                continue;
            }

            juce::Point<float> nearest;
            cable->GetMainPath().getNearestPoint (p, nearest);

            // The distance is cut to whole pixels before the test, so 19.9 still counts as near
            // and 20.0 does not.
            if (! cable->GetMainPath().isEmpty() && (int) p.getDistanceFrom (nearest) < 20)
                cable->MoveAwayFromPointer();
        }
    }

    // Releasing Ctrl ends click-to-connect, noticed at the next mouse move.
    if (dragging.IsArmed() && ! e.mods.isCtrlDown())
        dragging.SetArmed (false);
}

void CableMgr::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging.IsArmed() || e.mods.isCtrlDown())
        return;

    auto* clicked = e.originalComponent;

    // A plain click elsewhere cancels click-to-connect. Clicks on a jack or a group are left out,
    // so they do not disarm it here.
    if (dynamic_cast<ZTJack*> (clicked) == nullptr && dynamic_cast<ZTMultiJack*> (clicked) == nullptr)
        dragging.SetArmed (false);
}

void CableMgr::parentHierarchyChanged()
{
    auto* parent = getParentComponent();

    // JUCE also calls this when a more distant ancestor changes; with the same direct parent the
    // listener can stay.
    if (parent == listenedParent.getComponent())
        return;

    if (auto* old = listenedParent.getComponent())
        old->removeMouseListener (this);

    listenedParent = parent;

    // The second argument asks for events from nested children too, which is how moves over jacks
    // and groups get here.
    if (parent != nullptr)
        parent->addMouseListener (this, true);
}

void CableMgr::timerCallback (int timerId)
{
    auto& settings = GetCableSettings();

    if (timerId == dotMoveTimer)
    {
        for (auto* cable : cables)
            cable->AdvanceSignalDots (true);
    }
    else if (timerId == dotSpawnTimer)
    {
        for (auto* cable : cables)
        {
            auto* jack1 = cable->GetJack1();
            auto* jack2 = cable->GetJack2();
            const int id1 = jack1 != nullptr ? jack1->GetId() : 0;
            const int id2 = jack2 != nullptr ? jack2->GetId() : 0;

            if (settings.transButCurJack && (id1 == hoverJackId || id2 == hoverJackId))
            {
                cable->AddSignalDot();
            }
            else if (cable->GetNumSignalDots() > 0)
            {
                // Repainted before clearing, while the dots' positions are still known; otherwise
                // their last picture could stay on screen.
                cable->RepaintSignalDots();
                cable->ClearSignalDots();
            }
        }

        // Picks up the interval that SetSignalAnimationIntensity left for this tick.
        if (restartPending)
        {
            startTimer (dotSpawnTimer, settings.animationInterval);
            restartPending = false;
        }
    }
    else if (timerId == bendTimer)
    {
        for (auto* cable : cables)
            cable->AnimateTowardTarget (false);
    }
}

//==============================================================================
void CableMgr::SaveCables (juce::ValueTree& tree) const
{
    for (int i = 0; i < cables.size(); ++i)
    {
        auto* cable = cables.getUnchecked (i);
        auto* jack1 = cable->GetJack1();
        auto* jack2 = cable->GetJack2();
        auto* group1 = jack1 != nullptr ? jack1->GetMultiJack() : nullptr;
        auto* group2 = jack2 != nullptr ? jack2->GetMultiJack() : nullptr;

        // An end is saved as its group's name and its place in that group, so a cable with a loose
        // end or a jack outside any group is skipped.
        if (group1 == nullptr || group2 == nullptr)
            continue;

        // The number is the list position, so skipped cables leave gaps such as cable_0, cable_2.
        // LoadCables goes by order and ignores these names.
        juce::ValueTree child ("cable_" + juce::String (i));
        child.setProperty ("mj1name", group1->GetName(), nullptr);
        child.setProperty ("j1mjindex", group1->IndexOfJack (jack1), nullptr);
        child.setProperty ("mj2name", group2->GetName(), nullptr);
        child.setProperty ("j2mjindex", group2->IndexOfJack (jack2), nullptr);
        child.setProperty ("color", hexOf (cable->GetColour()), nullptr);
        tree.appendChild (child, nullptr);
    }
}

ZTJack* CableMgr::loadEnd (const juce::String& name, int index) const
{
    auto* group = ZTMultiJack::FindByName (&core, name);

    if (group == nullptr)
    {
        juce::Logger::writeToLog ("Could not find multijack " + name);
        return nullptr;
    }

    // A member the module made is taken at any index; the group grows for a patch only as far
    // as it grows at run time, so a damaged patch cannot make the module create jacks without end.
    if (index < 0 || (index >= group->GetNumJacks() && index >= ZTMultiJack::maxJacks))
    {
        juce::Logger::writeToLog ("Jack index " + juce::String (index) + " out of range in multijack " + name);
        return nullptr;
    }

    // Grows the group to reach the saved place: with 4 jacks and index 6 it asks for 7.
    if (index + 1 >= group->GetNumJacks())
        group->EnsureJackCount (index + 1);

    return group->GetJackAt (index);
}

void CableMgr::LoadCables (const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        const auto name1 = child.getProperty ("mj1name").toString();
        const auto name2 = child.getProperty ("mj2name").toString();
        // A missing index reads as 0, the group's first jack.
        const int index1 = child.getProperty ("j1mjindex");
        const int index2 = child.getProperty ("j2mjindex");

        auto colour = GetNewCableColour();
        const auto colourText = child.getProperty ("color").toString();

        // Saved colours are made fully opaque, so "80ff0000" loads as solid red; without a saved
        // colour the cable keeps the new-cable colour.
        if (colourText.isNotEmpty())
            colour = colourFromHex (colourText).withAlpha ((juce::uint8) 255);

        auto* jack1 = loadEnd (name1, index1);
        auto* jack2 = loadEnd (name2, index2);

        // The null test must come first, as the others use both jacks. A cable that fails a test
        // is logged and skipped while loading goes on; existing cables win over saved ones.
        // Accepted cables are connected without an undo step.
        if (jack1 == nullptr || jack2 == nullptr)
            juce::Logger::writeToLog ("Failed to connect cable (" + name1 + ") to (" + name2 + ").");
        else if (jack1->HasCable() || jack2->HasCable())
            juce::Logger::writeToLog ("Jacks already have a cable.");
        else if (jack1->GetKind() != jack2->GetComplementKind())
            juce::Logger::writeToLog ("Jacks input/outputs don't match!");
        else
            ConnectJacks (jack1->GetId(), jack2->GetId(), false, colour);
    }
}

void CableMgr::SaveState (juce::ValueTree& state) const
{
    juce::ValueTree child ("cableMgr");
    // Stored as double, the floating-point type a juce::var holds.
    child.setProperty ("TransparencyLevel", (double) transparency, nullptr);
    child.setProperty ("RandomCableColor", randomCableColour, nullptr);
    child.setProperty ("CableColor", hexOf (newCableColour), nullptr);
    child.setProperty ("ShowCables", showCables, nullptr);
    state.appendChild (child, nullptr);
}

void CableMgr::LoadState (const juce::ValueTree& state)
{
    const auto child = state.getChildWithName ("cableMgr");

    // A patch without this section leaves the current look untouched.
    if (! child.isValid())
        return;

    const double level = child.getProperty ("TransparencyLevel", (double) transparency);
    // A missing or non-finite level keeps the current one, and others are limited to 0 to 1.
    transparency = (float) olvane::services::ClampedIfFinite (level, 0.0, 1.0, (double) transparency);
    // Unlike the other values, a missing colour falls back to the built-in default and not to the
    // current colour.
    newCableColour = colourFromHex (child.getProperty ("CableColor", hexOf (juce::Colour (defaultCableColour))).toString());
    randomCableColour = child.getProperty ("RandomCableColor", randomCableColour);
    showCables = child.getProperty ("ShowCables", showCables);

    // Shown or hidden, transparent or not: the cached picture of the cables is out of date.
    refreshDrawing();
}
