// A host's saved state handed back to the plug-in (setStateInformation) on the message thread,
// applied to the instance with the test module loaded.
#include "PluginInstance.h"

OLVANE_FUZZ_MAKE_INSTANCE_FIRST

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& instance = olvane::fuzz::PluginInstance::get();
    instance.processor().setStateInformation (data, (int) size);

    // And asked for again, as a host does after loading a project.
    juce::MemoryBlock saved;
    instance.processor().getStateInformation (saved);
    instance.forgetModuleCalls();
    return 0;
}
