/*
 * Keeps one cable's curve, swing and travelling dots in step with its jacks, and paints them.
 * SetJacks, FollowPointer, UpdateEndPoints and SetEndPoints move the ends and call BuildPath,
 * which works out the resting bend; rebuildCurves turns the ends and the current bend point into
 * the paths that are drawn. MoveAwayFromPointer only picks a new bend target, and
 * AnimateTowardTarget carries the bend there tick by tick. RepaintArea is called before and after
 * a change so that the old and the new place are both redrawn, and Paint relies on the area its
 * last call stored.
 */
#include "framework/modular/patch/Cable.h"

#include "framework/component/ZTCore.h"
#include "framework/host/ZTModule.h"
#include "framework/host/ZTModuleLink.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"
#include "framework/modular/patch/ZTMultiJack.h"

namespace
{
// Lengths, points along the curve and nearest points share one tolerance, so a dot's distance and
// the length it is checked against are measured on the same flattened curve.
constexpr float pathTolerance = 0.6f;
constexpr float shadowOffset = 7.0f;

juce::PathStrokeType stroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

/** Each of red, green and blue scaled and truncated; alpha kept. */
juce::Colour scaled (juce::Colour c, float factor)
{
    // The cast drops the fraction: red 200 at 0.71428573 gives 142.86 and becomes 142.
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), c.getAlpha());
}

juce::uint8 alphaByte (float alpha)
{
    // Clamping keeps an alpha outside 0 to 1 from wrapping round in the byte; 0.15 gives 38.25 and
    // becomes 38.
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
}
} // namespace

Cable::Cable (ZTCore* instanceCore, CableMgr& cableManager, int cableType)
    : ZTComponent (instanceCore, nullptr), manager (cableManager), type (cableType)
{
    // Types 0 and 2 alone ask the module for a control. Without a core or a module it stays null,
    // so later uses test it first.
    if (type == 0 || type == 2)
        if (auto* module = instanceCore != nullptr ? ZTModuleLink::ModuleOf (instanceCore->GetModule()) : nullptr)
            control = module->CreateCableControl (type);

    if (control != nullptr)
    {
        SetDescriptor (control);

        if (control->callbacks != nullptr)
            control->callbacks->SetCableId (*control, GetId());

        SetName (control->GetName());
        SetDisplayName (control->GetDisplayName());
    }

    colour = manager.GetNewCableColour();
}

Cable::~Cable()
{
    // The control was made by the module, so it is handed back to the module and not deleted here.
    if (control != nullptr)
        if (auto* module = GetCore() != nullptr ? ZTModuleLink::ModuleOf (GetCore()->GetModule()) : nullptr)
            module->ReleaseCableControl (control);

    masterReference.clear();
}

const CableSettings& Cable::settings() const
{
    return manager.GetCableSettings();
}

int Cable::TypeForJack (const ZTJack* jack)
{
    return jack != nullptr ? jackkind::CableType (jack->GetKind()) : 0;
}

//==============================================================================
ZTJack* Cable::findJack (int jackId, juce::Component::SafePointer<ZTJack>& cache) const
{
    if (jackId < 1)
        return nullptr;

    // The cached pointer turns null by itself when the jack is deleted, and the id check catches
    // an end that has moved to another jack. In both cases the manager is asked again.
    if (cache == nullptr || cache->GetId() != jackId)
        cache = manager.FindJackById (jackId);

    return cache.getComponent();
}

ZTJack* Cable::GetJack1 (bool refresh) const
{
    if (refresh)
        jack1 = nullptr;

    return findJack (jack1Id, jack1);
}

ZTJack* Cable::GetJack2 (bool refresh) const
{
    if (refresh)
        jack2 = nullptr;

    return findJack (jack2Id, jack2);
}

juce::Point<float> Cable::exactCentre (const ZTJack& jack) const
{
    // Fractions are kept here, unlike in pixelCentre: a jack 25 pixels wide has its centre at 12.5
    // here and at 12 there.
    const auto origin = manager.getLocalPoint (&jack, juce::Point<int>()).toFloat();
    return origin + juce::Point<float> ((float) jack.getWidth() * 0.5f, (float) jack.getHeight() * 0.5f);
}

juce::Point<float> Cable::pixelCentre (const ZTJack& jack) const
{
    return (manager.getLocalPoint (&jack, juce::Point<int>())
            + juce::Point<int> (jack.getWidth() / 2, jack.getHeight() / 2)).toFloat();
}

float Cable::jackThickness (const ZTJack& jack) const
{
    // A quarter of the jack's width times the setting: 32 pixels at 1.0 give 8. The callers do the
    // clamping.
    return (float) ((double) jack.getWidth() * 0.25 * settings().cableThickness);
}

void Cable::recomputeThickness()
{
    auto* a = GetJack1();
    auto* b = GetJack2();

    if (a == nullptr && b == nullptr)
        return;

    // The huge starting value lets the second jack decide alone when the first is missing. With
    // both, the smaller wins: widths 32 and 24 at setting 1.0 give 8 and 6, so 6.
    float t = std::numeric_limits<float>::max();

    if (a != nullptr)  t = jackThickness (*a);
    if (b != nullptr)  t = juce::jmin (t, jackThickness (*b));

    thickness = juce::jlimit (1.0f, 16.0f, t);
}

//==============================================================================
void Cable::detach (ZTJack* jack, bool recordUndo)
{
    // Another cable's jack keeps its cable: one cable per jack.
    if (jack != nullptr && jack->GetCableId() == GetId())
        jack->SetCable (0, recordUndo);
}

bool Cable::SetJacks (int a, int b, bool recordUndo)
{
    if (a == 0 || b == 0)
    {
        // This has to come before the new ids are stored, because the getters still look up the
        // old ones. Both jacks let go even if one is to stay; that one is attached again below.
        detach (GetJack1(), recordUndo);
        detach (GetJack2(), recordUndo);
    }

    jack1Id = a;
    jack2Id = b;
    auto* jackA = GetJack1();
    auto* jackB = GetJack2();
    bool result = true;

    if (jackA != nullptr && jackB != nullptr && jackA->GetKind() == jackB->GetKind())
    {
        // Since detach skips a jack that doesn't hold this cable, refusing the pair leaves other
        // cables plugged in.
        detach (jackA, recordUndo);
        detach (jackB, recordUndo);
        jack1Id = jack2Id = 0;
        jackA = jackB = nullptr;
        result = false;
    }

    auto newStart = start, newEnd = end;

    if (jackA != nullptr)
    {
        newStart = exactCentre (*jackA);
        jackA->SetCable (GetId(), recordUndo);
        type = TypeForJack (jackA);
        thickness = jackThickness (*jackA);
    }

    if (jackB != nullptr)
    {
        newEnd = exactCentre (*jackB);
        jackB->SetCable (GetId(), recordUndo);
        type = TypeForJack (jackB);
        thickness = juce::jmin (thickness, jackThickness (*jackB));
    }

    if (jackA != nullptr || jackB != nullptr)
        thickness = juce::jlimit (1.0f, 16.0f, thickness);

    if (jackA != nullptr && jackB != nullptr)
    {
        // Written only for a complete connection, so the pair outlives one end being pulled off; a
        // drag reads it to put the cable back.
        lastPair = { a, b };
        ClearSignalDots();
        const auto kindA = jackA->GetKind();
        // A positive direction sends the dots from the first jack to the second. The first jack's
        // kind alone decides it.
        dotDirection = (kindA == 1 || kindA == 3 || kindA == 5) ? 1.0f : -1.0f;
    }

    if (newStart == start && newEnd == end)
    {
        beingDragged = false;
        return result;
    }

    RepaintArea();
    start = newStart;
    end = newEnd;
    sag = 1.0f;
    BuildPath (true);
    RepaintArea();
    // With animation on, BuildPath leaves an already built curve at its old ends. The forced step
    // ignores the delay and, if the bend is off its target, redraws the curve at the new ends at
    // once.
    AnimateTowardTarget (true);
    beingDragged = false;
    return result;
}

void Cable::SetColour (juce::Colour newColour)
{
    colour = newColour;
    RepaintArea();

    for (auto* jack : { GetJack1(), GetJack2() })
        if (jack != nullptr)
            if (auto* group = jack->GetMultiJack())
                group->repaint();
}

void Cable::SetEndPoints (juce::Point<float> newStart, juce::Point<float> newEnd)
{
    RepaintArea();
    start = newStart;
    end = newEnd;
    sag = 1.0f;
    BuildPath (false);
    RepaintArea();
}

//==============================================================================
void Cable::BuildPath (bool animate)
{
    const auto& s = settings();

    // A cable hanging from the pointer has one id at 0 and keeps the thickness it had.
    if (jack1Id >= 1 && jack2Id >= 1)
        recomputeThickness();

    // For ends (0, 0) and (300, 400) the distance is 500, so the bend rests at (150, 500) with sag
    // 1 and at (150, 410) with the 0.1 of a drag. The bend is a control point: the curve itself
    // goes only halfway to it, through (150, 350).
    const float x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
    const float d = std::hypot (x1 - x2, y1 - y2);

    // The bend hangs below the lower end by a fifth of the distance (times the sag), counted in
    // whole pixels as saved patches were always drawn.
    const juce::Point<float> rest (x1 + (x2 - x1) * 0.5f,
                                   (float) (int) juce::jmax (y1, y2) + (float) (int) d * sag / 5.0f);

    // The resting curve is never drawn. MoveAwayFromPointer measures against it, so a cable that
    // has swerved aside doesn't change the distance that made it swerve.
    restPath.clear();
    restPath.startNewSubPath (start);
    restPath.quadraticTo (rest, end);
    bendTarget = rest;
    restBend = rest;

    // Only the targets have changed at this point; mainPath waits for the next animation step,
    // which calls rebuildCurves.
    if (s.animateCables && pathBuilt && animate)
    {
        if (s.cableShadows)
        {
            shadowPath = mainPath;
            shadowPath.applyTransform (juce::AffineTransform::translation (shadowOffset, shadowOffset));
        }

        return;
    }

    // A bend point at the origin counts as not placed yet, so a first curve starts at rest instead
    // of swinging in from the corner.
    if (bendPoint.isOrigin() || ! s.animateCables)
        bendPoint = rest;

    rebuildCurves();
}

void Cable::rebuildCurves()
{
    const auto& s = settings();

    mainPath.clear();
    mainPath.startNewSubPath (start);
    mainPath.quadraticTo (bendPoint, end);
    length = mainPath.getLength (juce::AffineTransform(), pathTolerance);

    if (s.cables3D)
    {
        // The rim starts and stops 3 pixels inside the curve but shares its bend. The lower limit
        // of 0 covers curves shorter than 3 pixels.
        const auto p1 = mainPath.getPointAlongPath (3.0f, juce::AffineTransform(), pathTolerance);
        const auto p2 = mainPath.getPointAlongPath (juce::jmax (0.0f, length - 3.0f), juce::AffineTransform(), pathTolerance);
        rimPath.clear();
        rimPath.startNewSubPath (p1);
        rimPath.quadraticTo (bendPoint, p2);
    }

    pathBuilt = true;

    if (s.cableShadows)
    {
        shadowPath = mainPath;
        shadowPath.applyTransform (juce::AffineTransform::translation (shadowOffset, shadowOffset));
    }
    else
    {
        // An empty shadow path also tells GetBounds and RepaintArea to leave out the shadow's
        // room.
        shadowPath.clear();
    }
}

void Cable::SetBendPoint (juce::Point<float> point)
{
    if (point == bendPoint)
        return;

    RepaintArea();
    bendPoint = point;
    rebuildCurves();
    RepaintArea();
}

void Cable::AnimateTowardTarget (bool force)
{
    const auto& s = settings();

    if (! s.animateCables && ! s.cablesMoveAway)
    {
        delayTicks = 0;
        return;
    }

    if (bendPoint == bendTarget)
        return;

    // The delay holds the bend still for some ticks after the cable starts to swerve or return; a
    // forced step goes ahead regardless.
    if (delayTicks > 0 && ! force)
    {
        --delayTicks;
        return;
    }

    RepaintArea();
    const float distance = bendPoint.getDistanceFrom (bendTarget);

    // From 100 pixels away the distance shrinks to 85, then 72.25, and so on. Such steps alone
    // would never arrive, so the last 2 pixels are jumped, and the equality test above can then
    // end the repainting.
    if (s.animateCables && distance > 2.0f)
        bendPoint += (bendTarget - bendPoint) * 0.15f;
    else
        bendPoint = bendTarget;

    rebuildCurves();
    RepaintArea();
}

void Cable::MoveAwayFromPointer()
{
    const auto& s = settings();

    if (! s.cablesMoveAway || jack1Id < 1 || jack2Id < 1)
        return;

    const auto pointer = manager.GetPointerPosition();
    juce::Point<float> nearest;
    restPath.getNearestPoint (pointer, nearest, juce::AffineTransform(), pathTolerance);
    nearestPoint = nearest;

    const int distance = (int) std::hypot (pointer.x - (float) (int) nearest.x, pointer.y - (float) (int) nearest.y);
    const bool nearAnEnd = nearest.getDistanceFrom (start) < 10.0f || nearest.getDistanceFrom (end) < 10.0f;

    if (! s.animateCables)
        RepaintArea();

    // Near its ends the cable stays put even with the pointer on it, so the plugs remain within
    // reach.
    if (distance >= 20 || nearAnEnd)
    {
        if (movedAway)
            delayTicks = 10;

        bendTarget = restBend;
        movedAway = false;
    }
    else
    {
        const float x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
        // A vertical cable would divide by zero; 100 stands in for its slope and is well above the
        // limit of 5 for the sideways case.
        const float slope = x2 == x1 ? 100.0f : (y2 - y1) / (x2 - x1);
        const float steepness = std::abs (slope);

        if (steepness > 5.0f)
        {
            // The side is chosen once, when the swerve starts, so the cable doesn't flip over as
            // the pointer crosses it.
            if (! movedAway)
                side = nearest.x - pointer.x > 0.0f;

            bendTarget = { side ? x1 + 100.0f : x1 - 100.0f, nearest.y };
        }
        else
        {
            // A nearly flat cable goes 100 pixels above its start. Others mirror the resting bend:
            // with ends at heights 100 and 200 and the bend at 240, the new height is 60, as far
            // above the upper end as it hung below the lower.
            bendTarget = steepness < 0.2f ? juce::Point<float> (nearest.x, y1 - 100.0f)
                                          : juce::Point<float> (nearest.x, y1 + y2 - restBend.y);
        }

        if (! movedAway)
            delayTicks = 10;

        movedAway = true;
    }

    if (! s.animateCables)
        RepaintArea();
}

void Cable::FollowPointer (juce::Point<float> pointer)
{
    delayTicks = 0;
    juce::Point<float> newStart, newEnd;

    // The first jack wins if both are attached, and the second end then follows the pointer. With
    // neither attached nothing moves.
    if (auto* a = GetJack1())
    {
        newStart = pixelCentre (*a);
        newEnd = pointer;
    }
    else if (auto* b = GetJack2())
    {
        newStart = pointer;
        newEnd = pixelCentre (*b);
    }
    else
    {
        return;
    }

    if (newStart == start && newEnd == end)
        return;

    beingDragged = true;
    RepaintArea();
    start = newStart;
    end = newEnd;
    sag = 0.1f;
    BuildPath (false);
    RepaintArea();
}

bool Cable::UpdateEndPoints (bool animate, bool force)
{
    auto newStart = start, newEnd = end;

    if (auto* a = GetJack1())
        newStart = pixelCentre (*a);

    if (auto* b = GetJack2())
        newEnd = pixelCentre (*b);

    // A free end keeps its position, so without force there is only work to do when a jack has
    // moved.
    if (newStart == start && newEnd == end && ! force)
        return false;

    RepaintArea();
    start = newStart;
    end = newEnd;
    BuildPath (animate);
    RepaintArea();
    return true;
}

//==============================================================================
void Cable::AddSignalDot()
{
    double value = 0.0;

    if (control != nullptr && control->callbacks != nullptr)
    {
        if (type == 0)
        {
            value = control->callbacks->GetSignalValue (*control);
        }
        else if (type == 2)
        {
            // A module reporting no channels has no signal, not a division by zero.
            const int channels = control->callbacks->GetChannelCount (*control);

            if (channels > 0)
            {
                // Poly cables use the mean of their channels: 0.5 and 0.1 give 0.3.
                double sum = 0.0;

                for (int channel = 0; channel < channels; ++channel)
                    sum += control->callbacks->GetChannelValue (*control, channel);

                value = sum / channels;
            }
        }
    }

    // Silence makes no dot. A MIDI cable has no control, so its value stays 0 and it never gets
    // one.
    if ((float) value == 0.0f)
        return;

    SignalDot dot;
    // The dot enters at the end its direction leads away from: at the full length when it travels
    // backwards, else at 0.
    dot.distance = dotDirection < 1.0f ? length : 0.0f;
    dot.position = mainPath.getPointAlongPath (dot.distance, juce::AffineTransform(), pathTolerance);
    dots.add (dot);
}

void Cable::AdvanceSignalDots (bool move)
{
    const auto& s = settings();

    if (! move || ! s.signalAnimationOn || jack1Id < 1 || jack2Id < 1)
        return;

    // The speed is scaled by the timer interval: an interval of 40 at speed 100 moves each dot 4
    // pixels.
    const float step = (float) manager.GetBaseTimerInterval() * s.animationSpeed / 1000.0f;
    RepaintSignalDots();

    // Going backwards lets a dot be removed without skipping the next. Dots beyond the length also
    // go when the curve has become shorter.
    for (int i = dots.size(); --i >= 0;)
    {
        auto& dot = dots.getReference (i);
        dot.distance += dotDirection < 1.0f ? -step : step;

        if (dot.distance < 0.0f || dot.distance > length)
        {
            dots.remove (i);
            continue;
        }

        dot.position = mainPath.getPointAlongPath (dot.distance, juce::AffineTransform(), pathTolerance);
    }

    RepaintSignalDots();
}

void Cable::RepaintSignalDots()
{
    if (! settings().signalAnimationOn || jack1Id < 1 || jack2Id < 1)
        return;

    // At thickness 8 the radius is 2, and the square below is 6 pixels wide: the dot plus a pixel
    // on each side for rounding.
    const int r = juce::jmax (1, (int) (thickness * 0.25f));

    for (const auto& dot : dots)
        manager.RepaintSignalArea ({ (int) (dot.position.x - (float) r - 1.0f), (int) (dot.position.y - (float) r - 1.0f),
                                     2 * r + 2, 2 * r + 2 });
}

void Cable::ClearSignalDots()
{
    dots.clearQuick();
}

void Cable::PaintSignalDots (juce::Graphics& g)
{
    const float r = juce::jmax (1.0f, thickness * 0.25f);

    for (const auto& dot : dots)
    {
        const juce::Rectangle<int> area (juce::roundToInt (dot.position.x - r), juce::roundToInt (dot.position.y - r),
                                         juce::roundToInt (2.0f * r), juce::roundToInt (2.0f * r));
        manager.GetDotImage().Draw (g, StateImageSet::normalState, false, 0.0f, &area);
    }
}

//==============================================================================
juce::Rectangle<int> Cable::GetBounds() const
{
    const int t = (int) thickness;
    auto area = mainPath.getBounds().getSmallestIntegerContainer().expanded (t);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    if (! shadowPath.isEmpty())
    {
        const auto shadow = shadowPath.getBounds().getSmallestIntegerContainer();

        if (! shadow.isEmpty())
            area = area.isEmpty() ? shadow : area.getUnion (shadow);
    }

    if (const auto size = manager.GetPlugImageSize (type); ! size.isEmpty())
    {
        // The curve ends at the plugs' centres, so half a plug sticks out past it on each side.
        const int halfW = size.getWidth() / 2, halfH = size.getHeight() / 2;
        area = { area.getX() - halfW, area.getY() - halfH,
                 juce::jmax (0, area.getWidth() + 2 * halfW), juce::jmax (0, area.getHeight() + 2 * halfH) };
    }

    return area;
}

void Cable::invalidate (juce::Rectangle<int> area)
{
    manager.RepaintCableArea (*this, area);
}

void Cable::RepaintArea()
{
    auto area = mainPath.getBounds().getSmallestIntegerContainer().expanded ((int) thickness);

    if (! shadowPath.isEmpty())
        area = area.expanded ((int) shadowOffset);

    invalidate (area);
    // Paint skips the cable when the clip misses this area, so a curve changed without a call to
    // RepaintArea could be left undrawn.
    lastArea = area;

    if (const auto size = manager.GetPlugImageSize (type); ! size.isEmpty() && ! mainPath.isEmpty())
    {
        const int w = size.getWidth(), h = size.getHeight();

        // The curve's ends are its points at distance 0 and at its full length.
        for (auto p : { start, end })
            invalidate ({ (int) p.x - w / 2 - 1, (int) p.y - h / 2 - 1, w + 2, h + 2 });
    }

    RepaintSignalDots();
}

//==============================================================================
void Cable::Paint (juce::Graphics& g, float alpha)
{
    const auto clip = g.getClipBounds();

    if (clip.isEmpty() || ! lastArea.intersects (clip) || mainPath.isEmpty())
        return;

    const auto& s = settings();
    const auto alphaValue = alphaByte (alpha);

    if (s.cableShadows)
    {
        g.setColour (juce::Colours::black.withAlpha (alphaByte (alpha * 0.15f)));
        g.strokePath (shadowPath, stroke (thickness));
    }

    float width = thickness;

    if (s.cables3D)
    {
        g.setColour (scaled (colour, 0.71428573f).withAlpha (alphaValue));
        g.strokePath (rimPath, stroke (width));
        // The body is painted over the rim and is 5 pixels narrower: at thickness 8 it is 3 wide,
        // leaving 2.5 of rim on each side.
        width -= 5.0f;
    }

    // A thin 3-D cable is its rim alone.
    if (width > 0.0f)
    {
        g.setColour (colour.withAlpha (alphaValue));
        g.strokePath (mainPath, stroke (width));
    }
}

void Cable::PaintPlugs (juce::Graphics& g, bool drawEnd1, bool drawEnd2, bool inJackCoordinates)
{
    auto* plug = manager.GetPlugImage (type);

    if (g.getClipBounds().isEmpty() || mainPath.isEmpty() || plug == nullptr)
        return;

    // This size serves an end without a jack when the other end can't lend its own: a plug image
    // 60 pixels wide gives 27, with an inner circle of 8.1.
    const float defaultSize = plug->getDrawableBounds().getWidth() * 0.5f - 3.0f;
    struct End { bool draw; juce::Point<float> point; float size, inner; };
    End ends[2] { { drawEnd1, start, defaultSize, defaultSize * 0.3f },
                  { drawEnd2, end, defaultSize, defaultSize * 0.3f } };

    auto* a = GetJack1();
    auto* b = GetJack2();

    if (drawEnd1 && a != nullptr)
    {
        // When a jack paints its own plug, the point has to be converted from the manager's
        // coordinates to the jack's.
        if (inJackCoordinates)
            ends[0].point = a->getLocalPoint (&manager, start + juce::Point<float> (0.5f, 0.5f));

        ends[0].size = (float) a->getWidth();
        ends[0].inner = (float) a->GetPlugSize();
    }

    if (drawEnd2 && b != nullptr)
    {
        if (inJackCoordinates)
            ends[1].point = b->getLocalPoint (&manager, end);

        ends[1].size = (float) b->getWidth();
        ends[1].inner = (float) b->GetPlugSize();
    }

    // A side without its jack takes the other side's sizes.
    if (drawEnd1 && a == nullptr && drawEnd2 && b != nullptr)
        ends[0].size = ends[1].size, ends[0].inner = ends[1].inner;
    if (drawEnd2 && b == nullptr && drawEnd1 && a != nullptr)
        ends[1].size = ends[0].size, ends[1].inner = ends[0].inner;

    // A plug image larger than its square is shrunk to fit, while a smaller one keeps its size.
    const juce::RectanglePlacement placement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    for (const auto& e : ends)
        if (e.draw)
            plug->drawWithin (g, juce::Rectangle<float> (e.size, e.size).withCentre (e.point), placement, 1.0f);

    const bool threeD = settings().cables3D;

    // The circles get their own loop so that they lie on top of both plug images.
    for (const auto& e : ends)
        if (e.draw)
        {
            const auto circle = juce::Rectangle<float> (e.inner, e.inner).withCentre (e.point);
            g.setColour (colour);
            g.fillEllipse (circle);
            g.setColour (scaled (colour, 0.8333333f));
            g.drawEllipse (circle, threeD ? e.inner * 0.25f : 1.0f);
        }
}

bool Cable::HitTest (juce::Point<float> point) const
{
    if (mainPath.isEmpty())
        return false;

    juce::Point<float> nearest;
    // The drawn curve is tested, not the resting one, so a cable that has swerved is hit where it
    // is seen.
    mainPath.getNearestPoint (point, nearest, juce::AffineTransform(), pathTolerance);
    return point.getDistanceFrom (nearest) <= 20.0f;
}
