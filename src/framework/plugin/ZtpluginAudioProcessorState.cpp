// The processor's saved state and programs for the host. The state's contents belong to the
// PluginStateTree; here are the bytes and the threads.
#include "framework/plugin/ZtpluginAudioProcessor.h"

#include "catalog/CatalogCacheFormat.h"
#include "framework/component/PresetService.h"
#include "framework/plugin/HostStateBound.h"
#include "framework/plugin/HostStateHandOff.h"
#include "framework/plugin/MessageThreadHold.h"
#include "framework/plugin/PluginStateTree.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"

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

void ZtpluginAudioProcessor::writeState (juce::MemoryBlock& destination)
{
    juce::ValueTree tree ("savedState");

    if (stateTree != nullptr)
        stateTree->SavePluginStateToValueTree (tree);
    else
        tree = {};

    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    tree.writeToStream (out);
}

void ZtpluginAudioProcessor::applyState (const void* data, size_t size)
{
    // Counted while it runs: the audio thread holds back the parameters' first telling meanwhile.
    ++statesBeingApplied;

    if (stateTree != nullptr)
        ApplyStateTree (ReadStateBlock (data, size));

    --statesBeingApplied;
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
    // A block handed in but not applied yet is the state the host last gave: it gets it back.
    if (stateHandOff != nullptr && stateHandOff->GetPending (destination))
        return;

    // The window's objects belong to the message thread: it stands still while they are read.
    const MessageThreadHold messageThreadHeld;
    writeState (destination);
}

void ZtpluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto size = data != nullptr && sizeInBytes > 0 ? (size_t) sizeInBytes : size_t { 0 };

    // Neither copied for the message thread nor decoded: the instance keeps the state it has.
    if (stateHandOff == nullptr || ! olvane::plugin::AcceptHostStateSize (size, "ZtpluginAudioProcessor::setStateInformation"))
        return;

    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        stateHandOff->Post (data, size);
        return;
    }

    // Counted from before the hand-off settles, so the audio thread never sees a gap.
    ++statesBeingApplied;
    stateHandOff->Cancel();
    applyState (data, size);
    --statesBeingApplied;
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
