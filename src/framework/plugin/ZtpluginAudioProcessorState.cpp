// The processor's saved state and programs for the host. The state's contents belong to the
// PluginStateTree; here are the bytes and the threads.
#include "framework/plugin/ZtpluginAudioProcessor.h"

#include "catalog/CatalogCacheFormat.h"
#include "framework/component/AutoParameter.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTComponent.h"
#include "framework/host/ModuleState.h"
#include "framework/plugin/HostStateBound.h"
#include "framework/plugin/HostStateHandOff.h"
#include "framework/plugin/MessageThreadHold.h"
#include "framework/plugin/PluginStateTree.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"

#include <algorithm>
#include <cmath>

PresetService* ZtpluginAudioProcessor::getPresetService() const noexcept
{
    return core != nullptr ? core->GetPresetManager() : nullptr;
}

//==============================================================================
juce::ValueTree ZtpluginAudioProcessor::ReadStateBlock (const void* data, size_t size)
{
    // JUCE's reader believes every count and length in the bytes: a few crafted bytes could make
    // it allocate gigabytes. Bytes the bounded walk rejects read as no tree at all.
    if (data == nullptr || size == 0 || ! olvane::catalog::IsWellFormedValueTreeData (data, size))
        return {};

    return juce::ValueTree::readFromData (data, size);
}

namespace ZtpluginAudioProcessorState
{
/** One part of a saved tree that can be left out: a property of a node, or a child of it.
    `bytes` is what the part takes in the written tree (a property's name and value, a child's
    whole subtree), measured once when the part is listed. */
struct Part
{
    juce::ValueTree node;
    juce::Identifier property;
    juce::ValueTree child;
    size_t bytes = 0;

    juce::String describe() const
    {
        return property.isValid() ? node.getType().toString() + "." + property.toString()
                                  : node.getType().toString() + "/" + child.getType().toString();
    }

    void drop()
    {
        if (property.isValid())
            node.removeProperty (property, nullptr);
        else
            node.removeChild (child, nullptr);
    }
};

/** The bytes a property takes in JUCE's stream of its node: the name with its terminating zero,
    then the value. */
size_t bytesOfProperty (const juce::Identifier& name, const juce::var& value)
{
    juce::MemoryOutputStream out;
    value.writeToStream (out);
    return name.toString().getNumBytesAsUTF8() + 1 + out.getDataSize();
}

size_t bytesOfTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getDataSize();
}

/** The parts the instance can do without, largest first: the module's own data block, the
    preset's keywords, the sound's mappings, MPE settings and cables, and the cable look. The
    widgets' values (the user's parameters) and the window's keys are not among them. */
std::vector<Part> optionalParts (const juce::ValueTree& tree)
{
    std::vector<Part> parts;
    const auto sound = tree.getChildWithName ("pt");
    const auto addProperty = [&parts] (const juce::ValueTree& node, const juce::Identifier& name)
    {
        if (node.isValid() && node.hasProperty (name))
            parts.push_back ({ node, name, {}, bytesOfProperty (name, node[name]) });
    };
    const auto addChild = [&parts] (const juce::ValueTree& node, const juce::Identifier& type)
    {
        if (const auto child = node.getChildWithName (type); child.isValid())
            parts.push_back ({ node, {}, child, bytesOfTree (child) });
    };

    addProperty (sound.getChildWithName ("pd"), ModuleState::moduleStateProperty);
    addProperty (sound, "optionalKeywords");
    addProperty (tree.getChildWithName ("curpreset"), "keywords");

    for (const auto* type : { "mappings", "mpe", "cables" })
        addChild (sound, type);

    addChild (tree, "cableMgr");

    std::stable_sort (parts.begin(), parts.end(), [] (const Part& a, const Part& b) { return a.bytes > b.bytes; });
    return parts;
}

/** Every property of every node, largest first: what is left when the optional parts were not
    enough, which only a widget holding megabytes of its own can make. */
std::vector<Part> allProperties (const juce::ValueTree& tree)
{
    std::vector<Part> parts;

    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& node)
    {
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            parts.push_back ({ node, name, {}, bytesOfProperty (name, node[name]) });
        }

        for (const auto& child : node)
            walk (child);
    };

    walk (tree);
    std::stable_sort (parts.begin(), parts.end(), [] (const Part& a, const Part& b) { return a.bytes > b.bytes; });
    return parts;
}

void writeTree (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    tree.writeToStream (out);
}
} // namespace ZtpluginAudioProcessorState

void ZtpluginAudioProcessor::writeState (juce::MemoryBlock& destination, juce::uint64 widgetsStandAfter)
{
    juce::ValueTree tree ("savedState");

    if (stateTree != nullptr)
        stateTree->SavePluginStateToValueTree (tree);
    else
        tree = {};

    // Not into a kept state the save hands back (the window root's own tree).
    if (tree.hasType ("savedState"))
        addHostValues (tree, widgetsStandAfter);

    WriteStateBlock (tree, destination);
}

namespace ZtpluginAudioProcessorState
{
const juce::Identifier hostValuesType ("hostValues");
}

void ZtpluginAudioProcessor::addHostValues (juce::ValueTree& tree, juce::uint64 widgetsStandAfter)
{
    juce::ValueTree values (ZtpluginAudioProcessorState::hostValuesType);

    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter); automatable != nullptr && automatable->isMetaParameter())
        {
            // A value the host wrote after the widgets were read is not in the state: what the
            // widget holds stands for it.
            auto* control = automatable->GetControl();
            const bool late = widgetsStandAfter != 0 && automatable->LastHostWrite() > widgetsStandAfter && control != nullptr;
            const auto normalised = late ? control->GetNormalisedValue() : (double) automatable->getValue();
            values.setProperty (automatable->getParameterID(), normalised, nullptr);
        }

    if (values.getNumProperties() > 0)
        tree.appendChild (values, nullptr);
}

void ZtpluginAudioProcessor::storeRestoredHostValues (const juce::ValueTree& tree, juce::uint64 word)
{
    const auto values = tree.getChildWithName (ZtpluginAudioProcessorState::hostValuesType);

    if (! values.isValid())
        return;

    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
        {
            const auto* stored = values.getPropertyPointer (automatable->getParameterID());

            if (stored == nullptr || ! (stored->isDouble() || stored->isInt() || stored->isInt64()))
                continue;

            const auto v = (double) *stored;

            // A write of the host's after the restore stands; one racing it leaves the value
            // and the widget agreeing either way (the message thread's apply hands the widget
            // whatever the parameter holds).
            if (! std::isfinite (v) || v < 0.0 || v > 1.0 || automatable->LastHostWrite() > word)
                continue;

            // Stored here, the value is one the widget's later push finds unchanged, so the host
            // is told it apart from the push, changed or not: the state is opaque to it. A host
            // that reads the values itself (VST3) ignores the telling inside its restore. One that
            // only hears them (LV2) hears them from the first block that plays them: the module
            // takes them when the message thread applies the state, so the telling waits for the
            // end of the first block that began after that (tellHostParameters).
            automatable->StoreValue ((float) v);

            if (wrapperType == wrapperType_VST3)
            {
                automatable->sendValueChangedMessageToListeners ((float) v);
            }
            else
            {
                automatable->HostMustHearStoredValue();
                hostMustHearValues.store (true);
            }
        }
}

void ZtpluginAudioProcessor::WriteStateBlock (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    using namespace ZtpluginAudioProcessorState;
    using olvane::plugin::maxHostStateBytes;

    writeTree (tree, destination);

    if (destination.getSize() <= maxHostStateBytes)
        return;

    // A block above the bound would be refused by the next load, and everything in it lost. Parts
    // the instance can do without go, largest first, until what is left can be read back; the
    // tree may be the window root's kept state, so a copy loses them. Each part is measured once
    // and the copy written once: a part's bytes leave the stream with it, and the counts before
    // the properties and children only shrink, so `left` is never below what the copy writes.
    const auto written = destination.getSize();
    auto bounded = tree.createCopy();
    juce::StringArray dropped;
    size_t left = written;

    for (auto* list : { &optionalParts, &allProperties })
    {
        if (left <= maxHostStateBytes)
            break;

        for (auto& part : (*list) (bounded))
        {
            if (left <= maxHostStateBytes)
                break;

            dropped.add (part.describe() + " (" + juce::String ((juce::uint64) part.bytes) + " bytes)");
            left -= juce::jmin (left, part.bytes);
            part.drop();
        }
    }

    writeTree (bounded, destination);

    juce::Logger::writeToLog ("ZtpluginAudioProcessor::getStateInformation - state of " + juce::String ((juce::uint64) written)
                              + " bytes is above the bound of " + juce::String ((juce::uint64) maxHostStateBytes)
                              + ": left out " + dropped.joinIntoString (", ") + "; "
                              + juce::String ((juce::uint64) destination.getSize()) + " bytes written");
}

void ZtpluginAudioProcessor::applyState (const void* data, size_t size, juce::uint64 word)
{
    // The message thread turns again: restores may wait for it.
    messageThreadMissedRestore.store (false);
    const std::lock_guard<std::mutex> settingState (stateSetLock);
    applyStateLocked (data, size, word);
}

void ZtpluginAudioProcessor::applyStateLocked (const void* data, size_t size, juce::uint64 word)
{
    if (stateTree == nullptr)
        return;

    // The restore is newer than the host's writes before it: a value of theirs the widget has
    // yet to take would undo it. A write after it (the host's wait gave up, and it went on) is
    // newer than the restore: the widget moves with the restore but the parameter keeps the
    // host's value and the host hears nothing of it, then the widget and the module take it back.
    std::vector<AutoParameter*> spokeAfter;

    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
            if (automatable->DropPendingValueOlderThan (word))
            {
                automatable->HoldHostValue (true);
                spokeAfter.push_back (automatable);
            }

    ApplyStateTree (ReadStateBlock (data, size));

    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
        {
            if (std::find (spokeAfter.begin(), spokeAfter.end(), automatable) != spokeAfter.end())
            {
                automatable->HoldHostValue (false);
                automatable->ReapplyHostValue();
            }
            else if (auto* control = automatable->GetControl())
            {
                // A widget the restore left where it stood moved nothing: the parameter may still
                // hold an older write of the host's that the restore replaced.
                control->PushValueToHost (false);
            }
        }
}

void ZtpluginAudioProcessor::takePendingHostValues()
{
    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
            automatable->ApplyPendingValue();
}

void ZtpluginAudioProcessor::ApplyStateTree (const juce::ValueTree& tree)
{
    if (stateTree == nullptr)
        return;

    auto* presets = getPresetService();

    if (presets != nullptr)
        presets->SetLoadingHostState (true);

    stateTree->LoadPluginStateFromValueTree (tree);

    if (presets != nullptr)
        presets->SetLoadingHostState (false);
}

void ZtpluginAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // A block handed in but not applied yet is the state the host last gave: a host thread gets
    // it back (the message thread may be waiting for that thread). The message thread applies
    // it first instead: a write the host made after handing it in is then in the state too.
    if (stateHandOff != nullptr)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            stateHandOff->ApplyPendingNow();
        else if (stateHandOff->GetPending (destination))
            return;
    }

    // The window's objects belong to the message thread: it stands still while they are read.
    // The host's writes the widgets have yet to take are theirs first: the host wrote them
    // before asking. The host's audio thread runs on meanwhile: a write that lands after the
    // widgets were read would leave the parameters' values ahead of the widgets' in the state,
    // and a restore of it would play (and tell the host) the widgets' older value. So the state
    // is written again while writes land during its writing, a few times at most; past that, the
    // widgets' values stand for the host's too.
    const MessageThreadHold messageThreadHeld;

    for (int round = 1;; ++round)
    {
        const auto word = AutoParameter::HostWordNow();
        takePendingHostValues();
        writeState (destination, round < maxStateWriteRounds ? 0 : word);

        if (round == maxStateWriteRounds || ! hostWroteAfter (word))
            return;
    }
}

bool ZtpluginAudioProcessor::hostWroteAfter (juce::uint64 word) const
{
    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter); automatable != nullptr && automatable->LastHostWrite() > word)
            return true;

    return false;
}

void ZtpluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto size = data != nullptr && sizeInBytes > 0 ? (size_t) sizeInBytes : size_t { 0 };
    juce::uint64 handedOver = 0;

    {
        // While a state is being set here, on any thread, no block tells the host anything (the
        // audio thread only tries the lock).
        const std::lock_guard<std::mutex> settingState (stateSetLock);

        // Neither copied for the message thread nor decoded: the instance keeps the state it has.
        if (stateHandOff == nullptr || ! olvane::plugin::AcceptHostStateSize (size, "ZtpluginAudioProcessor::setStateInformation"))
            return;

        // The host has spoken about every value: what the module's load had yet to tell it is not
        // told over the state.
        for (auto* parameter : getParameters())
            if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
                automatable->HostSpoke();

        // Every write the host made before this call is older than the state; any after it is
        // newer.
        const auto word = AutoParameter::HostWordNow();

        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            // An older block handed in on another thread is forgotten: this one is newer.
            stateHandOff->Cancel();
            applyStateLocked (data, size, word);
            return;
        }

        // A VST3 host syncs its controller with the processor's values right after this call,
        // and the message thread may not come to the block until much later (a host's UI thread
        // that waits for this one never does): the values the host reads are the state's now.
        storeRestoredHostValues (ReadStateBlock (data, size), word);
        handedOver = stateHandOff->Post (data, size, word);
    }

    // Applied on the message thread's next turn; the hand-off stays unsettled until then, which
    // holds the telling back too. A free message thread applies it within a few ms, and the host
    // wrapper's own "setting a state" window (which JUCE's VST3 wrapper opens around this call)
    // then covers the widgets telling their values; a message thread that did not come to the
    // last restore in time is not waited for again until it turns. A thread that holds the
    // message thread already cannot wait for it.
    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager() || messageThreadMissedRestore.load())
        return;

    if (! stateHandOff->WaitUntilSettled (handedOver, stateApplyWaitMilliseconds))
    {
        messageThreadMissedRestore.store (true);
        juce::Logger::writeToLog ("ZtpluginAudioProcessor::setStateInformation - the message thread did not apply the state within "
                                  + juce::String (stateApplyWaitMilliseconds) + " ms; it applies it when it comes to it");
    }
}

//==============================================================================
// Hosts ask for the programs on threads of their own; the preset lists belong to the message
// thread, which rebuilds them whenever the preset scanner reports.
int ZtpluginAudioProcessor::getNumPrograms()
{
    const MessageThreadHold messageThreadHeld;
    auto* presets = getPresetService();
    return presets != nullptr ? juce::jmax (1, presets->GetNumPresetsInCategory()) : 1;
}

int ZtpluginAudioProcessor::getCurrentProgram()
{
    const MessageThreadHold messageThreadHeld;
    auto* presets = getPresetService();
    return presets != nullptr ? juce::jmax (0, presets->GetCurrentPresetIndex()) : 0;
}

const juce::String ZtpluginAudioProcessor::getProgramName (int index)
{
    const MessageThreadHold messageThreadHeld;
    auto* presets = getPresetService();

    if (presets == nullptr || index < 0 || index >= presets->GetNumPresetsInCategory())
        return {};

    return presets->GetPresetInCategory (index).displayName;
}

void ZtpluginAudioProcessor::settleProgramList()
{
    // JUCE's VST3 wrapper adds its "Program" parameter only when more than one program exists at
    // the moment it asks, right after the start-up: the answer must come from the presets on
    // disk, not from how far the scanner got. So the scan this start began (or one still running
    // from another instance) is waited for, within a limit for a stalled disk, and the lists are
    // built from its result at once instead of on its later message.
    auto* database = PresetDB::GetShared();

    if (database == nullptr || presetManager == nullptr)
        return;

    database->waitForThreadToExit (scanWaitMilliseconds);
    presetManager->RebuildLists (presetManager->GetCurrentCollectionName());
}
