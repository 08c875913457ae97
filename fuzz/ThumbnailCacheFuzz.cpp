// The sound views' thumbnail cache file ("ZTSoundsThumb.db") read by the instance's sound manager,
// and each thumbnail it holds loaded and painted as a sound view with that sound would.
#include "PluginInstance.h"

#include "framework/plugin/ThumbnailCacheFormat.h"
#include "framework/plugin/ZTSoundManager.h"

OLVANE_FUZZ_MAKE_INSTANCE_FIRST

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& instance = olvane::fuzz::PluginInstance::get();
    auto& environment = olvane::fuzz::Environment::get();
    auto* manager = ZTSoundManager::Of (&instance.core());

    if (manager == nullptr)
        return 0;

    const auto file = environment.writeFile ("thumbs/ZTSoundsThumb.db", data, size);

    if (! manager->LoadThumbnailCacheFrom (file))
        return 0;

    // The hashes the cache took, from the checked layout: "ThmC", a count, then per entry a hash,
    // a size and that many bytes.
    const auto checked = ThumbnailCacheFormat::CheckedCopy (data, size, ZTSoundManager::maxThumbnails);

    if (! checked.has_value())
        return 0;

    juce::MemoryInputStream in (*checked, false);
    in.readInt();
    const auto count = in.readInt();
    juce::Image canvas (juce::Image::ARGB, 64, 32, true);
    juce::Graphics g (canvas);

    for (int i = 0; i < count && ! in.isExhausted(); ++i)
    {
        const auto hash = in.readInt64();
        const auto bytes = in.readInt64();
        in.skipNextBytes (bytes);

        juce::AudioThumbnail thumbnail (512, manager->GetFormatManager(), manager->GetThumbnailCache());

        if (manager->GetThumbnailCache().loadThumb (thumbnail, hash))
        {
            thumbnail.drawChannels (g, canvas.getBounds(), 0.0, thumbnail.getTotalLength(), 1.0f);
            juce::ignoreUnused (thumbnail.getApproximatePeak());
        }
    }

    return 0;
}
