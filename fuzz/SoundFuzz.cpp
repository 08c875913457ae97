// Sound bytes (WAV, AIFF and the other registered formats) loaded as a module's sound of the
// instance, then read as the mixer reads it.
#include "PluginInstance.h"

#include "framework/plugin/ZTSound.h"

OLVANE_FUZZ_MAKE_INSTANCE_FIRST

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& instance = olvane::fuzz::PluginInstance::get();
    ZTSound sound (&instance.core());

    if (sound.LoadFromData (data, size))
    {
        juce::ignoreUnused (sound.GetLength(), sound.GetSampleRate(), sound.GetMetadataValue ("title"));

        // A block of what it plays, whatever length the header claims.
        std::vector<float> left (4096), right (4096);
        sound.Render ((int) left.size(), left.data(), right.data());
    }

    instance.forgetModuleCalls();
    return 0;
}
