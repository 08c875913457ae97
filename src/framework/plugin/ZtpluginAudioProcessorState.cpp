// The processor's saved state and programs for the host. The state's contents belong to the
// PluginStateTree; here are the bytes and the threads.
#include "framework/plugin/ZtpluginAudioProcessor.h"

#include "catalog/CatalogCacheFormat.h"
#include "framework/component/PresetService.h"
#include "framework/plugin/HostStateHandOff.h"
#include "framework/plugin/PluginStateTree.h"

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
    if (stateTree != nullptr)
        ApplyStateTree (ReadStateBlock (data, size));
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

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        writeState (destination);
        return;
    }

    // The window's objects belong to the message thread: it stands still while they are read.
    const juce::MessageManagerLock messageThreadHeld;
    writeState (destination);
}

void ZtpluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto size = data != nullptr && sizeInBytes > 0 ? (size_t) sizeInBytes : size_t { 0 };

    if (stateHandOff == nullptr)
        return;

    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        stateHandOff->Post (data, size);
        return;
    }

    stateHandOff->Cancel();
    applyState (data, size);
}

//==============================================================================
int ZtpluginAudioProcessor::getNumPrograms()
{
    auto* presets = getPresetService();
    return presets != nullptr ? juce::jmax (1, presets->GetNumPresetsInCategory()) : 1;
}

int ZtpluginAudioProcessor::getCurrentProgram()
{
    auto* presets = getPresetService();
    return presets != nullptr ? juce::jmax (0, presets->GetCurrentPresetIndex()) : 0;
}

const juce::String ZtpluginAudioProcessor::getProgramName (int index)
{
    auto* presets = getPresetService();

    if (presets == nullptr || index < 0 || index >= presets->GetNumPresetsInCategory())
        return {};

    return presets->GetPresetInCategory (index).displayName;
}
