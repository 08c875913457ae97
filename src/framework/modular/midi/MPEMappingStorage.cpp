// The preset child "mpe" of MPEMappingManager.

#include "framework/modular/midi/MPEMappingManager.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"

#include <cmath>

namespace MPEMappingStorage
{
/** A stored number, or the default when it is missing or no finite number (a damaged preset). */
static double readNumber (const juce::ValueTree& child, const juce::Identifier& key, double fallback)
{
    // A missing property reads as a void value, which converts to 0, so presence is tested first.
    // Without this a row stored with no "amount" would load with amount 0 instead of the one it
    // was bound with.
    if (! child.hasProperty (key))
        return fallback;

    const double v = child[key];
    return std::isfinite (v) ? v : fallback;
}
} // namespace MPEMappingStorage

void MPEMappingManager::SaveToValueTree (juce::ValueTree& tree)
{
    const juce::ScopedLock sl (lock);

    tree.setProperty ("pitchBendRange", pitchBendRange, nullptr);
    tree.setProperty ("usesPitchBend", usesPitchBend, nullptr);

    juce::ValueTree controls ("controls");

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // The children are named c0, c1 and so on in row order. Loading walks them by position and
        // ignores these names, so the order of the rows survives but the numbers carry nothing.
        juce::ValueTree child ("c" + juce::String ((int) i));
        child.setProperty ("mpeControlName", row.mpeControlName, nullptr);
        child.setProperty ("paramType", row.paramType, nullptr);
        child.setProperty ("polarity", row.polarity, nullptr);
        child.setProperty ("relativeMode", row.relativeMode, nullptr);
        child.setProperty ("min", row.minimum, nullptr);
        child.setProperty ("max", row.maximum, nullptr);
        child.setProperty ("amount", row.amount, nullptr);
        child.setProperty ("curve", (double) row.curve, nullptr);
        controls.appendChild (child, nullptr);
    }

    tree.appendChild (controls, nullptr);
}

void MPEMappingManager::LoadFromValueTree (const juce::ValueTree& tree)
{
    using namespace MPEMappingStorage;

    // Old rows go first, without an undo step. This also resets the pitch-bend fields, so it has
    // to come before they are read from the tree.
    ClearAll (false);

    {
        const juce::ScopedLock sl (lock);

        // As stored: a preset may keep a range the editors would not give (200 stays 200).
        usesPitchBend = (bool) tree["usesPitchBend"];
        pitchBendRange = (int) tree["pitchBendRange"];

        auto* found = container();

        for (const auto& child : tree.getChildWithName ("controls"))
        {
            ZTComponent* control = nullptr;
            const auto name = child["mpeControlName"].toString();

            // The id counts only for a row stored without a name: a name that matches nothing does
            // not fall back to it.
            if (found != nullptr)
            {
                if (name.isNotEmpty())
                    control = found->FindComponentByName (name);
                else if (const int id = child["mpeControlID"]; id > 0)
                    control = found->FindComponent (id).get();
            }

            // A row whose control is not found is dropped, and without a container that is each of
            // them.
            if (control == nullptr)
                continue;

            MPEControlMapping row;
            // Binding comes before the numbers are read, because the row's own values then serve
            // as the defaults for missing ones.
            bind (row, control);
            row.paramType = child["paramType"];
            row.polarity = child["polarity"];
            row.relativeMode = child["relativeMode"];
            row.minimum = readNumber (child, "min", row.minimum);
            row.maximum = readNumber (child, "max", row.maximum);
            row.amount = readNumber (child, "amount", row.amount);
            // The finite check has to come before the clamp, since jlimit lets NaN through.
            row.curve = (float) juce::jlimit (-1.0, 1.0, readNumber (child, "curve", 0.0));
            rows.push_back (row);
            control->SetMPEAssignment (&row);
        }
    }

    refreshTab();
    // With a range of 12 the module hears 12, or 0 while pitch bend is off; the stored 12 stays.
    notifyModule (pitchBendRangeEvent, usesPitchBend ? (double) pitchBendRange : 0.0);
    notifyModule (assignmentsChangedEvent, 0.0);
}
