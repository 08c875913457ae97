// The LV2 entry point: JUCE's own descriptor (its entry point compiled under another name, see
// CMakeLists.txt), with the saved state's text checked before JUCE's wrapper decodes it. JUCE
// sizes the decoded block from the count in front of the text before anything of ours runs, so
// a session file with a negative count aborts the host and a huge one takes gigabytes.
#undef lv2_descriptor

#include "framework/plugin/HostStateBound.h"
#include "services/Base64BlockText.h"

#include <juce_core/juce_core.h>

#include <juce_audio_processors/format_types/LV2_SDK/lv2/lv2/atom/atom.h>
#include <juce_audio_processors/format_types/LV2_SDK/lv2/lv2/core/lv2.h>
#include <juce_audio_processors/format_types/LV2_SDK/lv2/lv2/state/state.h>
#include <juce_audio_processors/format_types/LV2_SDK/lv2/lv2/urid/urid.h>

#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace
{
/** The two URIDs that mark JUCE's state text, as the host that made the instance maps them. */
struct Lv2StateKeys
{
    LV2_URID state = 0, string = 0;
};

/** The keys of every live instance. Hosts make, restore and clean up instances on threads of
    their own: `byInstance` is guarded by `lock`, which is never held while JUCE's wrapper runs. */
struct Lv2StateKeyTable
{
    std::mutex lock;
    std::map<LV2_Handle, Lv2StateKeys> byInstance;
};

/** The table, made on first use and never destroyed. When the display goes away, Xlib's I/O error
    handler exits the process from the message thread, and the static destructors run while a
    host's thread may still be in cleanup or restore: the table must still be there for it. It
    lives in the library's own static storage (no heap block is left behind when a host unloads
    the library), and its nodes are those of the instances still alive. */
Lv2StateKeyTable& lv2StateKeyTable()
{
    alignas (Lv2StateKeyTable) static unsigned char storage[sizeof (Lv2StateKeyTable)];
    static Lv2StateKeyTable* const table = new (storage) Lv2StateKeyTable();
    return *table;
}

const LV2_Descriptor& juceDescriptor()
{
    return *juceLv2Descriptor (0);
}

LV2_Handle lv2Instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const auto& juce = juceDescriptor();
    auto* instance = juce.instantiate (&juce, rate, bundle, features);

    if (instance == nullptr)
        return nullptr;

    // JUCE's wrapper refuses a host without the map, so it is there.
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) != 0 || (*feature)->data == nullptr)
            continue;

        const auto* map = static_cast<const LV2_URID_Map*> ((*feature)->data);
        const auto stateUri = juce::String (JucePlugin_LV2URI) + ":StateString";
        const Lv2StateKeys keys { map->map (map->handle, stateUri.toRawUTF8()), map->map (map->handle, LV2_ATOM__String) };

        auto& table = lv2StateKeyTable();
        const std::lock_guard<std::mutex> guard (table.lock);
        table.byInstance[instance] = keys;
        break;
    }

    return instance;
}

void lv2Cleanup (LV2_Handle instance)
{
    {
        auto& table = lv2StateKeyTable();
        const std::lock_guard<std::mutex> guard (table.lock);
        table.byInstance.erase (instance);
    }

    juceDescriptor().cleanup (instance);
}

/** The host's retrieve function with the state text checked on its way to JUCE. */
struct CheckedRetrieve
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    Lv2StateKeys keys;
};

const void* lv2RetrieveChecked (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& checked = *static_cast<const CheckedRetrieve*> (handle);
    const auto* data = checked.retrieve (checked.handle, key, size, type, flags);

    if (data == nullptr || key != checked.keys.state || *type != checked.keys.string)
        return data;

    // Longer than any state within the bound needs: refused before it is copied, checked or
    // decoded (JUCE's wrapper makes a string of it and then the block). The state is missing as
    // far as the plug-in can tell, so the instance keeps the one it has.
    static_assert (olvane::plugin::maxHostStateTextBytes <= (size_t) std::numeric_limits<int>::max());

    if (*size > olvane::plugin::maxHostStateTextBytes)
    {
        juce::Logger::writeToLog ("LV2 state refused: its text of " + juce::String ((juce::uint64) *size)
                                  + " bytes is longer than a state of at most "
                                  + juce::String ((juce::uint64) olvane::plugin::maxHostStateBytes) + " bytes needs");
        return nullptr;
    }

    if (olvane::services::IsDecodableBase64BlockText (juce::String::fromUTF8 (static_cast<const char*> (data), (int) *size)))
        return data;

    // Damaged: the plug-in gets an empty block, as for any state that is no tree.
    juce::Logger::writeToLog ("LV2 state refused: its text does not decode to a bounded block");
    static const char emptyBlock[] = "0.";
    *size = sizeof (emptyBlock);
    return emptyBlock;
}

const LV2_State_Interface* juceStateInterface()
{
    return static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

LV2_State_Status lv2Restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             uint32_t flags, const LV2_Feature* const* features)
{
    CheckedRetrieve checked { retrieve, handle, {} };

    {
        auto& table = lv2StateKeyTable();
        const std::lock_guard<std::mutex> guard (table.lock);

        if (const auto found = table.byInstance.find (instance); found != table.byInstance.end())
            checked.keys = found->second;
    }

    return juceStateInterface()->restore (instance, lv2RetrieveChecked, &checked, flags, features);
}

const void* lv2ExtensionData (const char* uri)
{
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 && juceStateInterface() != nullptr)
    {
        static const LV2_State_Interface checkedState { juceStateInterface()->save, lv2Restore };
        return &checkedState;
    }

    return juceDescriptor().extension_data (uri);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* juce = juceLv2Descriptor (index);

    if (juce == nullptr)
        return nullptr;

    static const LV2_Descriptor checked { juce->URI, lv2Instantiate, juce->connect_port, juce->activate,
                                          juce->run, juce->deactivate, lv2Cleanup, lv2ExtensionData };
    return &checked;
}
