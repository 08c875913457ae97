// The table's sort order, the highlight of assignable controls and their overlay, of
// MPEMappingManager.

#include "framework/modular/midi/MPEMappingManager.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"

#include <algorithm>

namespace MPEMappingDisplay
{
// Returns only the sign, because the comparison result is an int: a plain difference such as 0.2 -
// 0.8 would be cut to 0 and read as equal.
static int compareNumbers (double a, double b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

static juce::String displayNameOf (const MPEControlMapping& row)
{
    auto* control = row.control.get();
    return control != nullptr ? control->GetDisplayName() : juce::String();
}
} // namespace MPEMappingDisplay

// A negative result puts a first. Columns that sort downwards swap their operands, and sign then
// turns the whole order round: forwards, with "Cutoff" in a and "Attack" in b, "Attack" is
// compared with "Cutoff", which is negative, so "Cutoff" comes first.
int MPEMappingManager::CompareRows (const MPEControlMapping& a, const MPEControlMapping& b, int columnId, bool forwards)
{
    using namespace MPEMappingDisplay;

    // Forwards gives descending text, ascending modes and curves, descending range or amount.
    const int sign = forwards ? 1 : -1;

    switch (columnId)
    {
        case 1:
        {
            if (a.control == nullptr || b.control == nullptr)
                return 0;

            return sign * displayNameOf (b).compareIgnoreCase (displayNameOf (a));
        }

        case 2:
            return sign * GetDimensionName (b.paramType, false).compareIgnoreCase (GetDimensionName (a.paramType, false));

        case 3:
            return sign * (a.relativeMode - b.relativeMode);

        // Rows are grouped by mode first, so polarity decides only between rows of the same mode.
        case 4:
            if (a.relativeMode != b.relativeMode)
                return sign * (a.relativeMode - b.relativeMode);

            return sign * (a.polarity - b.polarity);

        case 5:
        {
            if (a.relativeMode != b.relativeMode)
                return sign * (a.relativeMode - b.relativeMode);

            // Both rows have the same mode here, so a's mode settles for both which field is
            // compared: minimum in mode 1, amount otherwise.
            const bool absolute = a.relativeMode == 1;
            return sign * compareNumbers (absolute ? b.minimum : b.amount, absolute ? a.minimum : a.amount);
        }

        case 6:
            return sign * compareNumbers (a.curve, b.curve);

        default:
            return 0;
    }
}

// Sorting moves the rows themselves, so a row index taken earlier may name another row afterwards.
// The lock keeps HandleMPEValue from walking the list meanwhile. Rows that compare equal keep
// their order, so an earlier sort by another column still shows among them.
void MPEMappingManager::SortRows (int columnId, bool forwards)
{
    const juce::ScopedLock sl (lock);

    std::stable_sort (rows.begin(), rows.end(), [columnId, forwards] (const MPEControlMapping& a, const MPEControlMapping& b)
    {
        return CompareRows (a, b, columnId, forwards) < 0;
    });
}

//==============================================================================
void MPEMappingManager::SetHighlightControls (bool highlight)
{
    if (highlight == highlightControls)
        return;

    highlightControls = highlight;

    // The overlay depends on this flag, so what is on screen has to be drawn again.
    if (auto* found = container())
        found->RepaintAll();
}

void MPEMappingManager::PaintMPEOverlay (juce::Graphics& g, juce::Component& component)
{
    if (! mpeModeOn() || ! highlightControls)
        return;

    auto* control = dynamic_cast<ZTComponent*> (&component);
    auto* descriptor = control != nullptr ? control->GetDescriptor() : nullptr;

    if (descriptor == nullptr || descriptor->acceptsMPE == 0)
        return;

    juce::String letter;
    bool assigned = false;

    {
        // The lock covers just the lookup; the letter is copied out so that drawing does not hold
        // up HandleMPEValue.
        const juce::ScopedLock sl (lock);

        if (const int index = indexOf (control); index >= 0)
        {
            assigned = true;
            letter = GetDimensionName (rows[(size_t) index].paramType, false);
        }
    }

    const auto bounds = component.getLocalBounds();
    g.setColour (juce::Colour (0xFF33559D).withAlpha (0.5f));
    g.fillRect (bounds);

    // A control that accepts MPE but has no row gets the tint alone.
    if (! assigned)
        return;

    auto box = bounds.reduced (1);
    box.setSize (juce::jmax (0, box.getWidth()), juce::jmax (0, box.getHeight()));

    // Square, trimmed equally at both ends of the longer side, and at most 25 pixels wide.
    if (box.getWidth() > box.getHeight())
        box = box.withSizeKeepingCentre (box.getHeight(), box.getHeight());
    else if (box.getHeight() > box.getWidth())
        box = box.withSizeKeepingCentre (box.getWidth(), box.getWidth());

    if (box.getWidth() > 25)
        box = box.reduced ((box.getWidth() - 25) / 2);

    g.setColour (juce::Colour (0xFFFFE600));
    g.fillRect (box);
    g.setColour (juce::Colour (0xFF000000));
    g.drawRect (box.toFloat(), 1.0f);
    g.drawFittedText (letter, box, juce::Justification::centred, 3);
}
