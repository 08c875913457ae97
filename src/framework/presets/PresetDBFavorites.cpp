// The favourite presets and the recently used ones.
#include "framework/presets/PresetDB.h"

#include "services/Events.h"

#include <algorithm>

namespace
{
constexpr int maxRecents = 20;
}

bool PresetDB::IsFavorite (const juce::String& presetID) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& f : favoritePresets)
        if (f.presetID == presetID)
            return true;

    return false;
}

void PresetDB::SetFavorite (const juce::String& presetID, bool favorite)
{
    PresetInfo found;

    // From memory: the click changes the list at once, whatever the disk does. The list keeps
    // ids; the records it gives are looked up again.
    if (! FindPresetByID (presetID, found, Wait::never))
        return;

    {
        const juce::ScopedLock sl (lock);

        const auto* existing = std::find_if (favoritePresets.begin(), favoritePresets.end(),
                                             [&] (const PresetInfo& f) { return f.presetID == presetID; });
        const auto listed = existing != favoritePresets.end();

        if (listed == favorite)
            return;

        if (favorite)
            favoritePresets.add (found);
        else
            favoritePresets.remove ((int) (existing - favoritePresets.begin()));

        std::sort (favoritePresets.begin(), favoritePresets.end(), [] (const PresetInfo& a, const PresetInfo& b)
                   { return a.name.compareNatural (b.name) < 0; });
    }

    // The lists as they are now, written off the caller's thread: a folder another copy keeps
    // locked holds the write, never the click, and a folder chosen right after does not take
    // this folder's favourite.
    saveFavouritesSoon (prepareFavouritesWrite (Wait::never));
    sendActionMessage (Events::pdbUpdateEverything);
}

void PresetDB::AddRecent (const juce::String& presetID, bool notify)
{
    const auto now = clock();

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < recentPresets.size(); ++i)
        {
            if (recentPresets.getReference (i).presetID == presetID)
            {
                auto entry = recentPresets.removeAndReturn (i);
                entry.timeUsed = now;
                recentPresets.insert (0, entry);
                        return;
            }
        }

        recentPresets.insert (0, { presetID, now, {}, {}, {} });

        if (recentPresets.size() > maxRecents)
            recentPresets.removeRange (maxRecents, recentPresets.size() - maxRecents);

    }

    // Written off the message thread: the load that called this is not kept waiting.
    saveSoon (true, true);

    if (notify)
        sendActionMessage (Events::pdbUpdateRecent);
}

void PresetDB::SetClock (std::function<juce::int64()> newClock)
{
    clock = std::move (newClock);
}
