/*
 * Works out where an open group of jacks lies and which member sits where. The bounds functions
 * give the open rectangle, shift it into its parent and blend between two rectangles over time.
 * For the members, angles from PreferredAngle order the list that InsertSorted builds, and
 * AssignSlots matches that list to the points SlotPosition yields.
 */
#include "framework/modular/patch/JackPlatter.h"

juce::Rectangle<int> JackPlatter::ExpandedBounds (juce::Rectangle<int> bounds, int members, int jackWidth, int jackHeight)
{
    if (members <= 0)
        return bounds;

    auto grown = juce::Rectangle<int> (bounds.getX() - jackWidth, bounds.getY() - jackHeight,
                                       juce::jmax (0, bounds.getWidth() + 2 * jackWidth),
                                       juce::jmax (0, bounds.getHeight() + 2 * jackHeight));

    if (members < 7)
        return grown;

    // The circumference is 1.5 jack widths per member. Ten members of width 20 need a diameter of
    // about 95.5; if the grown width is 80, g becomes 15 / 2 = 7 and the platter ends up 94 wide.
    const float diameter = 2.0f * ((float) jackWidth * 1.5f * (float) members / juce::MathConstants<float>::twoPi);

    if (diameter <= (float) grown.getWidth())
        return grown;

    const int g = (int) (diameter - (float) grown.getWidth()) / 2;

    if (g == 0)
        return grown;

    return { grown.getX() - g, grown.getY() - g,
             juce::jmax (0, grown.getWidth() + 2 * g), juce::jmax (0, grown.getHeight() + 2 * g) };
}

juce::Rectangle<int> JackPlatter::KeepInside (juce::Rectangle<int> r, int width, int height)
{
    if (r.getX() < 0)
        r.setX (0);
    else if (r.getRight() > width)
        r.setX (width - r.getWidth());

    if (r.getY() < 0)
        r.setY (0);
    else if (r.getBottom() > height)
        r.setY (height - r.getHeight());

    return r;
}

float JackPlatter::Fraction (juce::int64 elapsedMs, bool animate)
{
    if (! animate || elapsedMs > durationMs)
        return 1.0f;

    // A clock set back mid-animation starts it again rather than overshooting.
    return (float) juce::jmax ((juce::int64) 0, elapsedMs) / (float) durationMs;
}

juce::Rectangle<int> JackPlatter::Interpolate (juce::Rectangle<int> from, juce::Rectangle<int> to, float f)
{
    if (f >= 1.0f)
        return to;

    // The cast cuts toward zero, so a step stays on the start's side: from 10 to 25 at 0.5 gives
    // 10 + 7 = 17.
    const auto step = [f] (int a, int b) { return a - (int) ((float) (a - b) * f); };
    return { step (from.getX(), to.getX()), step (from.getY(), to.getY()),
             step (from.getWidth(), to.getWidth()), step (from.getHeight(), to.getHeight()) };
}

float JackPlatter::PreferredAngle (juce::Point<int> groupCentre, juce::Point<int> farEnd)
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    float angle = std::atan2 ((float) (groupCentre.y - farEnd.y), (float) (groupCentre.x - farEnd.x))
                  - juce::MathConstants<float>::halfPi;

    if (angle < 0.0f)
        angle += twoPi;

    // Adding a full turn to a tiny negative angle can round to exactly 2 pi, which this folds back
    // to 0.
    return std::fmod (angle, twoPi);
}

void JackPlatter::InsertSorted (juce::Array<Member>& members, const Member& member)
{
    int at = 0;

    while (at < members.size() && members.getReference (at).angle <= member.angle)
        ++at;

    members.insert (at, member);
}

// The radius puts the jack's outer edge on the platter's edge: at 100 by 100 with jack width 20 it
// is 40, and slot 0 gets (80, 40). The count must be above zero.
juce::Point<int> JackPlatter::SlotPosition (int slot, int count, int width, int height, int jackWidth)
{
    const int r = juce::jmax (1, width / 2 - jackWidth / 2);
    const float a = juce::MathConstants<float>::halfPi + (float) slot * juce::MathConstants<float>::twoPi / (float) count;
    return { (int) (std::sin (a) * (float) r) - jackWidth / 2 + width / 2,
             height / 2 - (int) (std::cos (a) * (float) r) - jackWidth / 2 };
}

juce::Array<int> JackPlatter::AssignSlots (const juce::Array<Member>& sorted, int width, int height, int jackWidth,
                                           juce::Point<int> origin)
{
    const int n = sorted.size();
    const float step = juce::MathConstants<float>::twoPi / (float) juce::jmax (1, n);
    juce::Array<int> remaining, result;

    for (int i = 0; i < n; ++i)
        remaining.add (i);

    for (int slot = 0; slot < n; ++slot)
    {
        // Slot angles run on past 2 pi on purpose: small preferred angles never match them.
        const float a = juce::MathConstants<float>::halfPi + (float) slot * step;
        // The origin moves the slot into the coordinates of the far ends, so the two can be
        // compared.
        const auto slotPoint = (SlotPosition (slot, n, width, height, jackWidth) + origin).toDouble();
        int chosen = -1;
        double best = 2000000.0;

        for (int i = 0; i < remaining.size(); ++i)
        {
            const auto& m = sorted.getReference (remaining.getUnchecked (i));

            // With four members the step is about 1.57: a cable at angle 0.1 is within reach of
            // slot 0 at 1.57, but not of slot 3 at 6.28.
            if (! m.connected || std::abs (m.angle - a) >= step)
                continue;

            const double d = slotPoint.getDistanceFrom (m.farEnd.toDouble());

            if (d < best)
            {
                best = d;
                chosen = i;
            }
        }

        // A free member goes first, which saves the connected ones for later slots that may face
        // their cables better.
        if (chosen < 0)
            for (int i = 0; i < remaining.size() && chosen < 0; ++i)
                if (! sorted.getReference (remaining.getUnchecked (i)).connected)
                    chosen = i;

        if (chosen < 0)
            chosen = 0;

        // The chosen value is a position in the remaining list, so it is translated to an index
        // into the sorted list before the removal shifts the entries. One leaves per slot, so the
        // list is never empty here.
        result.add (remaining.getUnchecked (chosen));
        remaining.remove (chosen);
    }

    return result;
}
